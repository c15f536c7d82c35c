#include "support/held_file.h"
#include "support/temp_folder.h"
#include "teleport/hot_position_file.h"
#include "teleport/positions_list_file.h"

#include "base/module_log.h"
#include "base/win_handle.h"
#include "config/ini_document.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

namespace {

class PositionFiles : public testing::Test {
  protected:
    TempFolder folder;
    std::wstring listPath = (folder / L"GamePositions.txt").wstring();
    std::wstring hotPath = (folder / L"TRACKS" / L"HotPositionL5RA.HOT").wstring();
};

TEST_F(PositionFiles, MissingOrEmptyListLoadsNothing) {
    std::vector<GamePosition> positions;
    LoadPositionsFile(listPath, positions);
    EXPECT_TRUE(positions.empty());
    WriteBytes(listPath, "");
    LoadPositionsFile(listPath, positions);
    EXPECT_TRUE(positions.empty());
    // A folder is no list either.
    LoadPositionsFile(folder.path().wstring(), positions);
    EXPECT_TRUE(positions.empty());
}

TEST_F(PositionFiles, SavesByteForByteAndLoadsBack) {
    const std::vector<GamePosition> positions = {{812.5f, -20.5f, 300, 90, "Bridge jump"}, {1, 2, 3, 4, ""}};
    SavePositionsFile(listPath, positions);
    EXPECT_EQ(ReadBytes(listPath), "812.5 -20.5 300 90 Bridge jump\r\n1 2 3 4 \r\n");
    EXPECT_EQ(FolderNames(folder.path()), std::vector<std::wstring>{L"GamePositions.txt"});

    std::vector<GamePosition> loaded;
    LoadPositionsFile(listPath, loaded);
    EXPECT_EQ(loaded, positions);

    SavePositionsFile(listPath, {});
    EXPECT_EQ(ReadBytes(listPath), "");
}

// The list is replaced only when the new one is complete, and never through a name that
// another file may have: a user's file called like the old fixed temporary name survives.
TEST_F(PositionFiles, SaveTouchesNoOtherFileAndKeepsTheAttributes) {
    WriteBytes(listPath, "1 1 1 1 Old\r\n");
    WriteBytes(listPath + L".tmp", "the user's own file");
    const DWORD attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
    ASSERT_TRUE(SetFileAttributesW(listPath.c_str(), attributes));
    ASSERT_EQ(GetFileAttributesW(listPath.c_str()) & attributes, attributes)
        << "the file system keeps no attributes";
    SavePositionsFile(listPath, {{2, 2, 2, 2, "New"}});
    EXPECT_EQ(ReadBytes(listPath), "2 2 2 2 New\r\n");
    EXPECT_EQ(ReadBytes(listPath + L".tmp"), "the user's own file");
    EXPECT_EQ(GetFileAttributesW(listPath.c_str()) & attributes, attributes);
    EXPECT_EQ(FolderNames(folder.path()),
              (std::vector<std::wstring>{L"GamePositions.txt", L"GamePositions.txt.tmp"}));

    // A folder that does not exist: nothing is written, nothing is thrown.
    SavePositionsFile((folder / L"missing" / L"list.txt").wstring(), {{2, 2, 2, 2, "New"}});
    EXPECT_FALSE(std::filesystem::exists(folder / L"missing"));
}

// Another program holds the list open. Most programs let others read and write what they
// hold but not replace it: the save then writes into the file itself. A program that allows
// replacing gets the file replaced; one that allows no writing keeps the old list whole.
TEST_F(PositionFiles, SaveWhileAnotherProgramHoldsTheList) {
    const struct {
        const wchar_t* sharing;
        const char* saved;
    } cases[] = {
        {L"rw", "2 2 2 2 New\r\n"},
        {L"rwd", "2 2 2 2 New\r\n"},
        {L"r", "1 1 1 1 A much longer old line\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "sharing " << c.sharing);
        WriteBytes(listPath, "1 1 1 1 A much longer old line\r\n");
        {
            FileHeldElsewhere held(listPath, c.sharing);
            ASSERT_TRUE(held.Holding()) << held.Answer();
            SavePositionsFile(listPath, {{2, 2, 2, 2, "New"}});
        }
        EXPECT_EQ(ReadBytes(listPath), c.saved);
        EXPECT_EQ(FolderNames(folder.path()), std::vector<std::wstring>{L"GamePositions.txt"});
    }
}

// A list with a second name (a hard link, shared with another tool) is written into, so both
// names keep showing one file; a list whose name leaves no room for a temporary file beside it
// (file names end at 255 characters) is written into as well rather than left unsaved.
TEST_F(PositionFiles, SaveKeepsTheFileWhereReplacingItWouldLoseSomething) {
    const std::wstring linked = (folder / L"shared.txt").wstring();
    WriteBytes(listPath, "1 1 1 1 Old\r\n");
    ASSERT_TRUE(CreateHardLinkW(linked.c_str(), listPath.c_str(), nullptr)) << GetLastError();
    SavePositionsFile(listPath, {{2, 2, 2, 2, "New"}});
    EXPECT_EQ(ReadBytes(listPath), "2 2 2 2 New\r\n");
    EXPECT_EQ(ReadBytes(linked), "2 2 2 2 New\r\n");

    const std::wstring longName = (folder / (std::wstring(240, L'p') + L".txt")).wstring();
    WriteBytes(longName, "1 1 1 1 Old\r\n");
    SavePositionsFile(longName, {{2, 2, 2, 2, "New"}});
    EXPECT_EQ(ReadBytes(longName), "2 2 2 2 New\r\n");
    EXPECT_EQ(
        FolderNames(folder.path()),
        (std::vector<std::wstring>{L"GamePositions.txt", std::wstring(240, L'p') + L".txt", L"shared.txt"}));
}

TEST_F(PositionFiles, LoadsLargeFilesUpToTheCap) {
    std::string text;
    for (int i = 0; i < 12000; ++i)
        text += std::to_string(i) + " -1.25 3e2 90 Name number " + std::to_string(i) + "\n";
    WriteBytes(listPath, text);
    std::vector<GamePosition> positions;
    LoadPositionsFile(listPath, positions);
    ASSERT_EQ(positions.size(), MAX_LOADED_POSITIONS);
    // Lines cross the reader's chunk boundaries intact.
    for (size_t i = 0; i < positions.size(); ++i) {
        ASSERT_EQ(positions[i],
                  (GamePosition{static_cast<float>(i), -1.25f, 300, 90, "Name number " + std::to_string(i)}))
            << i;
    }
}

// The lines after the cap are not loaded, but a save writes them back as they were, after
// the entries: a long list never loses its end.
TEST_F(PositionFiles, LinesBeyondTheCapSurviveASave) {
    std::string first, beyond;
    for (int i = 0; i < 10000; ++i) first += std::to_string(i) + " 0 0 0 Loaded\r\n";
    for (int i = 10000; i < 12000; ++i) beyond += std::to_string(i) + "  0 0 0\tKept as written\n";
    beyond += "not a position, no line end";
    WriteBytes(listPath, first + beyond);

    std::vector<GamePosition> positions;
    std::string rest;
    LoadPositionsFile(listPath, positions, &rest);
    ASSERT_EQ(positions.size(), MAX_LOADED_POSITIONS);
    EXPECT_EQ(rest, beyond);

    positions.erase(positions.begin());
    SavePositionsFile(listPath, positions, rest);
    EXPECT_EQ(ReadBytes(listPath), first.substr(first.find('\n') + 1) + beyond);

    // A list within the cap has nothing beyond it.
    WriteBytes(listPath, "1 2 3 4 A\r\n5 6 7 8 B");
    rest = "stale";
    positions.clear();
    LoadPositionsFile(listPath, positions, &rest);
    EXPECT_EQ(positions.size(), 2u);
    EXPECT_EQ(rest, "");
}

// What a load made of the list, in the module log: its full path, the entries loaded, the lines
// beyond the cap that stay in the file, and the lines it could not read whole, with the reason.
TEST_F(PositionFiles, TheLogSaysWhatTheLoadMadeOfTheList) {
    std::string text = "1 2 3 4 A\r\njunk\r\n1 2 x 4 B\r\n\r\n1 2 3 4,5 C\r\n";
    for (int i = 5; i < 10003; ++i) text += "5 6 7 8 P\r\n";
    WriteBytes(listPath, text);
    std::filesystem::create_directory(folder / L"MODS");
    StartModuleLog(folder / L"MODS");
    std::vector<GamePosition> positions;
    std::string beyond;
    LoadPositionsFile(listPath, positions, &beyond);
    StopModuleLog();
    EXPECT_EQ(positions.size(), 10000u);
    const std::string log = ReadBytes(folder / L"MODS" / L"Vantor.log").value_or("");
    std::string path(listPath.begin(), listPath.end()); // the temporary folder's name is ASCII
    for (const std::string& line :
         {std::string(
              " Positions list line 2 could not be read whole: it has no valid x number, so its entry has "
              "zeros from there; the line stays in the file unchanged\r\n"),
          std::string(
              " Positions list line 3 could not be read whole: it has no valid z number, so its entry has "
              "zeros from there; the line stays in the file unchanged\r\n"),
          std::string(
              " Positions list line 4 is empty: it shows as the position 0 0 0 0, and the line stays in "
              "the file unchanged\r\n"),
          std::string(
              " Positions list line 5 could not be read whole: its angle number runs into other text; the "
              "line stays in the file unchanged\r\n"),
          " Positions list " + path +
              ": 10000 positions loaded, 3 lines beyond the first 10,000 kept in the file\r\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;

    // Counts in words: one position, and one line beyond the cap.
    const struct {
        std::string text;
        const char* counts;
    } loads[] = {
        {"1 2 3 4 A\r\n", ": 1 position loaded\r\n"},
        {"1 2 3 4 A\r\n5 6 7 8 B", ": 2 positions loaded\r\n"},
        {text + "5 6 7 8 Q\r\n", ": 10000 positions loaded, 4 lines beyond the first 10,000"},
        {text.substr(0, text.size() - 11 * 2), ": 10000 positions loaded, 1 line beyond the first 10,000"}};
    for (const auto& load : loads) {
        SCOPED_TRACE(load.counts);
        WriteBytes(listPath, load.text);
        StartModuleLog(folder / L"MODS");
        positions.clear();
        LoadPositionsFile(listPath, positions, &beyond);
        StopModuleLog();
        const std::string counted = ReadBytes(folder / L"MODS" / L"Vantor.log").value_or("");
        EXPECT_NE(counted.find(" Positions list " + path + load.counts), std::string::npos) << counted;
    }
}

TEST_F(PositionFiles, WritesAndReadsTheHotPositionFile) {
    EXPECT_EQ(ReadHotPositionFile(hotPath), GamePosition{});
    WriteHotPositionFile(hotPath, "Rallex-Vantor by Orrindel", {812.5f, -20.5f, 300, 90, "x"});
    EXPECT_FALSE(std::filesystem::exists(hotPath)); // no TRACKS folder: skipped

    std::filesystem::create_directory(folder / L"TRACKS");
    WriteBytes(hotPath, std::string(5000, 'x')); // older, longer content is truncated
    WriteHotPositionFile(hotPath, "Rallex-Vantor by Orrindel", {812.5f, -20.5f, 300, 90, "x"});
    EXPECT_EQ(ReadBytes(hotPath), "//\r\n//Rallex-Vantor by Orrindel\r\n//\r\n\r\n"
                                  "HOTPOSITION: 812.5, -20.5, 300 Angle = 16384 Speed = 0.0\r\n");

    WriteBytes(hotPath, "// game\nHOTPOSITION: 10, 20, 30 Angle = 0x4000 Speed = 0.0\n");
    EXPECT_EQ(ReadHotPositionFile(hotPath), (GamePosition{10, 20, 30, 90, {}}));
    EXPECT_EQ(ReadHotPositionFile(L""), GamePosition{});
}

// The game may hold its files open while the module reads and writes them.
TEST_F(PositionFiles, WorksWhileAnotherHandleHoldsTheFile) {
    std::filesystem::create_directory(folder / L"TRACKS");
    WriteBytes(hotPath, "HOTPOSITION: 1, 2, 3 Angle = 0 Speed = 0.0\r\n");
    WriteBytes(listPath, "1 2 3 4 Held\r\n");
    FileHandle heldHot(CreateFileW(hotPath.c_str(), GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
    FileHandle heldList(CreateFileW(listPath.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(heldHot && heldList);

    EXPECT_EQ(ReadHotPositionFile(hotPath), (GamePosition{1, 2, 3, 0, {}}));
    WriteHotPositionFile(hotPath, "c", {4, 5, 6, 0, {}});
    EXPECT_EQ(ReadHotPositionFile(hotPath), (GamePosition{4, 5, 6, 0, {}}));
    std::vector<GamePosition> positions;
    LoadPositionsFile(listPath, positions);
    EXPECT_EQ(positions, (std::vector<GamePosition>{{1, 2, 3, 4, "Held"}}));
}

// Attach switches the runtime to the user's locale; the file formats must not follow it. Only a
// locale that writes numbers with a decimal comma can show the difference.
TEST_F(PositionFiles, FormatsIgnoreTheCLocale) {
    int commaLocales = 0;
    for (const char* locale : {"English", "German", "French"}) {
        if (!setlocale(LC_ALL, locale)) continue;
        if (std::strcmp(localeconv()->decimal_point, ",") == 0) ++commaLocales;
        SavePositionsFile(listPath, {{1.5f, -2.25f, 1e7f, 0.5f, "L"}});
        EXPECT_EQ(ReadBytes(listPath), "1.5 -2.25 1e+07 0.5 L\r\n") << locale;
        std::vector<GamePosition> positions;
        LoadPositionsFile(listPath, positions);
        EXPECT_EQ(positions, (std::vector<GamePosition>{{1.5f, -2.25f, 1e7f, 0.5f, "L"}})) << locale;
    }
    setlocale(LC_ALL, "C");
    EXPECT_GT(commaLocales, 0) << "no locale with a decimal comma could be set: nothing was tested";
}

// Run by saved_modes_test.sh, which lays out files of several Unix modes in the folder it names
// in VANTOR_SAVE_FOLDER and reads their modes after this run: each file is saved once (".ini"
// ones as settings), and "new.txt" is created, to show the mode a new file gets.
TEST(SavedModes, SavesEveryFileOfTheFolder) {
    const char* folder = std::getenv("VANTOR_SAVE_FOLDER");
    ASSERT_NE(folder, nullptr) << "run by saved_modes_test.sh";
    const std::filesystem::path root = FromHostPath(folder);
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(root)) files.push_back(entry.path());
    ASSERT_FALSE(files.empty()) << root;
    files.push_back(root / L"new.txt");
    for (const auto& file : files) {
        if (file.extension() == L".ini") {
            IniDocument settings(file.wstring(), true);
            settings.SetValue(L"MAIN", L"CurrentIndex", L"5");
            EXPECT_TRUE(settings.Save()) << file;
        } else {
            SavePositionsFile(file.wstring(), {{2, 2, 2, 2, "Saved"}});
        }
    }
}

} // namespace
