// The list operations on a real adapter, with the game's memory at its own addresses.

#include "games/carbon_game_processor.h"
#include "support/game_memory.h"
#include "support/game_position_print.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace {

// Drives a CarbonGameProcessor through reloading, selecting, adding, deleting and teleporting, and
// checks the results in its public fields, in files under a temporary folder and in 32-bit words
// of the game's memory. No game runs, so the tests play its part: adding is a two-step exchange in
// which BeginAddPosition raises the save trigger, the test may write the hot position file, and
// CompleteAddPosition reads that file and saves the list. Teleporting goes the other way: the
// adapter writes the hot position file and raises the load trigger. Most tests begin with Start,
// since the index is checked against the list on reload.
constexpr uint32_t CARBON_GAME_STATE = 0xA99BBC;
constexpr uint32_t CARBON_SAVE_TRIGGER = 0xB74BF8;
constexpr uint32_t CARBON_LOAD_TRIGGER = 0xB74BFC;

class PositionsList : public testing::Test {
  protected:
    void SetUp() override {
        // These words sit at fixed addresses for the whole process, so a trigger raised by one
        // test would still be set in the next.
        for (uint32_t address : {CARBON_GAME_STATE, CARBON_SAVE_TRIGGER, CARBON_LOAD_TRIGGER})
            SetHost<uint32_t>(address, 0);
        // The hot position file is skipped when its folder is missing, so without this no teleport
        // would leave a file to check.
        std::filesystem::create_directory(folder / L"TRACKS");
        // A relative path, resolved against the current directory; it names the same file as
        // listFile only while `current` is in effect.
        adapter.positionsFilePath = L"GamePositions.txt";
    }

    // The index is set before the reload, which may correct it. A test that needs an invalid index
    // must set it after this call.
    void Start(std::string_view listText, int32_t index) {
        WriteBytes(listFile, listText);
        adapter.currentIndex = index;
        adapter.ReloadPositions();
    }

    TempFolder folder;
    // Declared after folder because it uses its path, and so destroyed before it: the process
    // leaves the directory before it is removed, which Windows would otherwise refuse.
    CurrentDirectory current{folder.path()};
    std::filesystem::path listFile = folder / L"GamePositions.txt";
    std::filesystem::path hotFile = folder / L"TRACKS" / L"HotPositionL5RA.HOT";
    CarbonGameProcessor adapter;
};

constexpr char THREE[] = "1 1 1 1 One\r\n2 2 2 2 Two\r\n3 3 3 3 Three\r\n";

TEST_F(PositionsList, ReloadCorrectsTheIndex) {
    const struct {
        // An index outside the list becomes 0, as 3 and 7 do with three entries, while 2 stays. An
        // empty or absent list gives 0 as well, not -1.
        const char* list; // nullptr: no file
        int32_t index;
        size_t count;
        int32_t corrected;
    } cases[] = {
        {nullptr, 5, 0, 0}, {"", -1, 0, 0},   {THREE, 7, 3, 0}, {THREE, 3, 3, 0},
        {THREE, -1, 3, 0},  {THREE, 2, 3, 2}, {THREE, 0, 3, 0},
    };
    for (const auto& c : cases) {
        // Clears the previous case's list, so that the nullptr case really finds no file.
        std::filesystem::remove(listFile);
        if (c.list) WriteBytes(listFile, c.list);
        adapter.currentIndex = c.index;
        adapter.ReloadPositions();
        EXPECT_EQ(adapter.positions.size(), c.count) << c.index;
        EXPECT_EQ(adapter.currentIndex, c.corrected) << c.index;
    }
}

TEST_F(PositionsList, RefreshFollowsTheFile) {
    Start(THREE, 2);
    WriteBytes(listFile, "1 1 1 1 One\r\n2 2 2 2 Two\r\n");
    adapter.RefreshPositions();
    EXPECT_EQ(adapter.positions.size(), 2u);
    EXPECT_EQ(adapter.currentIndex, 0); // out of range: reload resets to the first entry

    adapter.currentIndex = 1;
    WriteBytes(listFile, "");
    adapter.RefreshPositions();
    EXPECT_TRUE(adapter.positions.empty());
    // Refreshing to an empty list ends at -1, nothing selected, where ReloadPositions alone leaves
    // 0.
    EXPECT_EQ(adapter.currentIndex, -1);
}

TEST_F(PositionsList, DeleteAtEachPlace) {
    const struct {
        // The index stays, so the following entry moves under it; only deleting the last entry
        // steps back, from 2 to 1.
        int32_t index;
        int32_t selected;
        const char* saved;
    } cases[] = {
        {0, 0, "2 2 2 2 Two\r\n3 3 3 3 Three\r\n"},
        {1, 1, "1 1 1 1 One\r\n3 3 3 3 Three\r\n"},
        {2, 1, "1 1 1 1 One\r\n2 2 2 2 Two\r\n"},
    };
    for (const auto& c : cases) {
        Start(THREE, c.index);
        adapter.DeleteCurrentPosition();
        EXPECT_EQ(adapter.currentIndex, c.selected) << c.index;
        EXPECT_EQ(ReadBytes(listFile), c.saved) << c.index;
        EXPECT_EQ(adapter.positions.size(), 2u);
    }

    Start("1 1 1 1 Only\r\n", 0);
    adapter.DeleteCurrentPosition();
    EXPECT_TRUE(adapter.positions.empty());
    EXPECT_EQ(adapter.currentIndex, -1);
    EXPECT_EQ(ReadBytes(listFile), "");

    // Nothing selected: no change, and the file is not rewritten.
    adapter.DeleteCurrentPosition();
    EXPECT_EQ(adapter.currentIndex, -1);
    for (int32_t invalid : {-1, 3, 100}) {
        // Bare line feeds and no final line end: a save ends entries with \r\n, so even a rewrite
        // of the same entries would show.
        Start("1 1 1 1 One\n2 2 2 2 Two\n3 3 3 3 Three", 0);
        adapter.currentIndex = invalid;
        adapter.DeleteCurrentPosition();
        EXPECT_EQ(adapter.positions.size(), 3u);
        EXPECT_EQ(ReadBytes(listFile), "1 1 1 1 One\n2 2 2 2 Two\n3 3 3 3 Three");
    }
}

// A list longer than the reader's cap: deleting and adding rewrite the file with the lines
// beyond the cap kept, unchanged, after the entries.
TEST_F(PositionsList, LongListKeepsItsLinesBeyondTheCap) {
    std::string loaded, beyond;
    for (int i = 0; i < 10000; ++i) loaded += std::to_string(i) + " 0 0 0 P\r\n";
    // The extra spaces and bare line feeds would be lost if these lines were parsed and formatted
    // again.
    for (int i = 10000; i < 12000; ++i) beyond += std::to_string(i) + " 0 0 0   Beyond\n";
    Start(loaded + beyond, 0);
    ASSERT_EQ(adapter.positions.size(), MAX_LOADED_POSITIONS);

    adapter.DeleteCurrentPosition();
    const std::string afterDelete = loaded.substr(loaded.find('\n') + 1);
    EXPECT_EQ(ReadBytes(listFile), afterDelete + beyond);

    adapter.BeginAddPosition();
    adapter.nameBuffer = "Added";
    adapter.CompleteAddPosition();
    // No hot position file exists here, so the new entry has zero coordinates. It goes after the
    // 9,999 entries left and before the 2,000 kept lines.
    EXPECT_EQ(ReadBytes(listFile), afterDelete + "0 0 0 0 Added\r\n" + beyond);

    // Reloaded, the list again holds the first 10000 lines of the file.
    adapter.RefreshPositions();
    ASSERT_EQ(adapter.positions.size(), MAX_LOADED_POSITIONS);
    // The entry starting with 0 was deleted, so the file's first 10,000 lines now run from "1 0 0
    // 0 P" to the added one.
    EXPECT_EQ(adapter.positions.front().x, 1.0f);
    EXPECT_EQ(adapter.positions.back().name, "Added");
    adapter.DeleteCurrentPosition();
    EXPECT_EQ(ReadBytes(listFile),
              afterDelete.substr(afterDelete.find('\n') + 1) + "0 0 0 0 Added\r\n" + beyond);
}

// Lines the reader cannot read whole (a note, a decimal comma, a partial last line) are entries
// like any other, to select and delete; every save writes them back byte for byte, and a reload
// reads them the same again.
TEST_F(PositionsList, LinesNotReadWholeSurviveAddDeleteAndReload) {
    const std::string note = "my notes: the jump is after the bridge\r\n";
    const std::string comma = "12,5 3 4 90 Bridge\n";
    Start("1 1 1 1 One\r\n" + note + comma + "2 2 2 2 Two\r\n3 3 3", 0);
    ASSERT_EQ(adapter.positions.size(), 5u);
    EXPECT_EQ(adapter.positions[1].name, "");
    // Reading stops at the comma, so x is 12 and the rest of the line survives only as kept text.
    EXPECT_EQ(adapter.positions[2].x, 12.0f);
    EXPECT_EQ(adapter.positions[4].z, 3.0f);

    adapter.DeleteCurrentPosition();
    EXPECT_EQ(ReadBytes(listFile), note + comma + "2 2 2 2 Two\r\n3 3 3");

    WriteBytes(hotFile, "HOTPOSITION: 10, 20, 30 Angle = 4000 Speed = 0.0\r\n");
    adapter.BeginAddPosition();
    adapter.nameBuffer = "Added";
    adapter.CompleteAddPosition();
    // The partial line gains a line end because an entry now follows it; its own text is
    // unchanged.
    const std::string added = note + comma + "2 2 2 2 Two\r\n3 3 3\r\n10 20 30 90 Added\r\n";
    EXPECT_EQ(ReadBytes(listFile), added);

    adapter.RefreshPositions();
    ASSERT_EQ(adapter.positions.size(), 5u);
    EXPECT_EQ(adapter.positions.back().name, "Added");
    // Moves from the note at 0 to the decimal-comma line at 1, which the delete below must remove
    // whole.
    adapter.SelectNextPosition();
    ASSERT_EQ(adapter.currentIndex, 1);
    adapter.DeleteCurrentPosition();
    EXPECT_EQ(ReadBytes(listFile), note + "2 2 2 2 Two\r\n3 3 3\r\n10 20 30 90 Added\r\n");
}

TEST_F(PositionsList, SelectionWraps) {
    Start(THREE, 0);
    adapter.SelectPreviousPosition();
    EXPECT_EQ(adapter.currentIndex, 2);
    adapter.SelectNextPosition();
    EXPECT_EQ(adapter.currentIndex, 0);
    adapter.SelectNextPosition();
    EXPECT_EQ(adapter.currentIndex, 1);

    // With nothing selected, next starts at the first entry and previous at the last. Plain
    // wrapping would take -1 back to -2, which is entry 1 of three, not 2.
    adapter.currentIndex = -1;
    adapter.SelectNextPosition();
    EXPECT_EQ(adapter.currentIndex, 0);
    adapter.currentIndex = -1;
    adapter.SelectPreviousPosition();
    EXPECT_EQ(adapter.currentIndex, 2);

    Start("", 0);
    // Start leaves 0 even for an empty list, so the unselected state is set by hand.
    adapter.currentIndex = -1;
    adapter.SelectNextPosition();
    EXPECT_EQ(adapter.currentIndex, -1);
    adapter.SelectPreviousPosition();
    EXPECT_EQ(adapter.currentIndex, -1);
    EXPECT_EQ(ReadBytes(listFile), "");
}

TEST_F(PositionsList, AddTakesWhatTheGameWrote) {
    Start(THREE, 1);
    // Left-over text shows that beginning an add clears the name.
    adapter.nameBuffer = "stale";
    adapter.BeginAddPosition();
    EXPECT_EQ(Host<uint32_t>(CARBON_SAVE_TRIGGER), 1u);
    EXPECT_EQ(Host<uint32_t>(CARBON_LOAD_TRIGGER), 0u);
    EXPECT_TRUE(adapter.nameEntryActive);
    EXPECT_TRUE(adapter.nameBuffer.empty());

    // Stands in for the game's answer to the save trigger. The angle is read as hexadecimal: 4000
    // is 16384, a quarter of a 65536-unit turn, hence 90 degrees.
    WriteBytes(hotFile,
               "//\r\n//game\r\n//\r\n\r\nHOTPOSITION: 10.5, -20, 3e3 Angle = 4000 Speed = 12.0\r\n");
    adapter.nameBuffer = "Bridge jump";
    adapter.CompleteAddPosition();
    EXPECT_FALSE(adapter.nameEntryActive);
    EXPECT_TRUE(adapter.nameBuffer.empty());
    // The new entry goes to the end without being selected.
    EXPECT_EQ(adapter.currentIndex, 1);
    ASSERT_EQ(adapter.positions.size(), 4u);
    EXPECT_EQ(adapter.positions.back(), (GamePosition{10.5f, -20, 3000, 90, "Bridge jump"}));
    EXPECT_EQ(ReadBytes(listFile), std::string(THREE) + "10.5 -20 3000 90 Bridge jump\r\n");
}

TEST_F(PositionsList, AddWithoutHotPositionFileOrName) {
    Start("", 0);
    adapter.BeginAddPosition();
    adapter.nameBuffer = "Nowhere";
    adapter.CompleteAddPosition();
    adapter.BeginAddPosition();
    adapter.CompleteAddPosition();
    // Without a hot position file the coordinates are zeros, and an empty name is accepted; its
    // saved line keeps the space after the angle.
    EXPECT_EQ(adapter.positions, (std::vector<GamePosition>{{0, 0, 0, 0, "Nowhere"}, {0, 0, 0, 0, ""}}));
    EXPECT_EQ(ReadBytes(listFile), "0 0 0 0 Nowhere\r\n0 0 0 0 \r\n");
}

TEST_F(PositionsList, AddAfterEmptyingKeepsNothingSelected) {
    Start("1 1 1 1 Only\r\n", 0);
    adapter.DeleteCurrentPosition();
    ASSERT_EQ(adapter.currentIndex, -1);
    adapter.BeginAddPosition();
    adapter.nameBuffer = "New";
    adapter.CompleteAddPosition();
    EXPECT_EQ(adapter.currentIndex, -1);
    ASSERT_EQ(adapter.positions.size(), 1u);

    // With the state that permits teleporting, only the missing selection can hold the teleport
    // back.
    SetHost<uint32_t>(CARBON_GAME_STATE, 6);
    adapter.TeleportToCurrentPosition();
    adapter.DeleteCurrentPosition();
    EXPECT_EQ(Host<uint32_t>(CARBON_LOAD_TRIGGER), 0u);
    EXPECT_EQ(adapter.positions.size(), 1u);
    adapter.SelectNextPosition();
    EXPECT_EQ(adapter.currentIndex, 0);
}

TEST_F(PositionsList, TeleportOnlyInFreeRoamOrRace) {
    Start("812.5 -20.5 300 90 Bridge\r\n1 2 3 4 Other\r\n", 0);
    // 0x106 has 6 in its low byte, so it shows that the whole 32-bit value is compared.
    for (uint32_t state : {0u, 3u, 5u, 7u, 0x106u}) {
        SetHost<uint32_t>(CARBON_GAME_STATE, state);
        adapter.TeleportToCurrentPosition();
        EXPECT_EQ(Host<uint32_t>(CARBON_LOAD_TRIGGER), 0u) << state;
        EXPECT_FALSE(std::filesystem::exists(hotFile)) << state;
    }

    SetHost<uint32_t>(CARBON_GAME_STATE, 6);
    adapter.TeleportToCurrentPosition();
    EXPECT_EQ(Host<uint32_t>(CARBON_LOAD_TRIGGER), 1u);
    EXPECT_EQ(Host<uint32_t>(CARBON_SAVE_TRIGGER), 0u);
    // The angle is written in decimal units: 90 / 360 × 65536 = 16384.
    EXPECT_EQ(ReadBytes(hotFile), "//\r\n//Rallex-Vantor by Orrindel\r\n//\r\n\r\n"
                                  "HOTPOSITION: 812.5, -20.5, 300 Angle = 16384 Speed = 0.0\r\n");
    EXPECT_EQ(adapter.currentIndex, 0);
    EXPECT_EQ(ReadBytes(listFile), "812.5 -20.5 300 90 Bridge\r\n1 2 3 4 Other\r\n");

    // An invalid selection does nothing even in free roam.
    std::filesystem::remove(hotFile);
    // The trigger and the file are reset first, or the traces of the successful teleport would
    // hide a wrong second one. Index 2 is one past the last of two entries.
    SetHost<uint32_t>(CARBON_LOAD_TRIGGER, 0);
    adapter.currentIndex = 2;
    adapter.TeleportToCurrentPosition();
    EXPECT_EQ(Host<uint32_t>(CARBON_LOAD_TRIGGER), 0u);
    EXPECT_FALSE(std::filesystem::exists(hotFile));
}

TEST_F(PositionsList, TeleportAvailableWithMenuInFreeRoam) {
    SetHost<uint32_t>(CARBON_GAME_STATE, 6);
    // Both conditions are needed: state 6 alone is not enough, and with the menu enabled a change
    // to state 5 withdraws it at the next call.
    EXPECT_FALSE(adapter.IsTeleportAvailable());
    adapter.menuEnabled = true;
    EXPECT_TRUE(adapter.IsTeleportAvailable());
    EXPECT_TRUE(adapter.IsMenuEnabled());
    SetHost<uint32_t>(CARBON_GAME_STATE, 5);
    EXPECT_FALSE(adapter.IsTeleportAvailable());
}

} // namespace
