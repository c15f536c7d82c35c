// The menu's keys and name entry on a real Carbon adapter, with the game's memory at its own
// addresses and the positions list in a temporary game folder.

#include "games/carbon_game_processor.h"
#include "input/game_input_lock.h"
#include "support/game_memory.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <ostream>

namespace {

// Drives a CarbonGameProcessor through OnKeyDown and OnChar and checks what the keys touch: the
// menu flags, the name buffer, the list in memory and on disk, two trigger words in game memory
// and the input lock. Enter puts all of that into a known state, Observe takes a snapshot of it,
// and After works out the snapshot expected from a key's effect. Enter comes before each key in
// the table tests, because one adapter serves all rounds of a loop and earlier keys leave their
// marks on it.
constexpr uint32_t CARBON_GAME_STATE = 0xA99BBC;
constexpr uint32_t CARBON_SAVE_TRIGGER = 0xB74BF8;
constexpr uint32_t CARBON_LOAD_TRIGGER = 0xB74BFC;

// Each line is three coordinates, an angle and a name, ended by CR LF; the files expected after an
// add or a delete are built from the same lines.
constexpr char THREE[] = "1 1 1 1 One\r\n2 2 2 2 Two\r\n3 3 3 3 Three\r\n";
// What the file holds once the list is loaded: only a reload brings in the fourth entry.
constexpr char FOUR[] = "1 1 1 1 One\r\n2 2 2 2 Two\r\n3 3 3 3 Three\r\n4 4 4 4 Four\r\n";
// The car's position as the game writes it on request.
constexpr char GAME_HOT_POSITION[] =
    "//\r\n//game\r\n//\r\n\r\nHOTPOSITION: 10.5, -20, 3e3 Angle = 4000 Speed = 12.0\r\n";

enum class State { Hidden, HiddenWithNamePending, Browsing, Naming };
enum class Effect { None, Toggle, Reload, Previous, Teleport, Next, BeginAdd, CompleteAdd, Delete };

// Everything a key may change.
struct Observed {
    bool menuEnabled;
    bool nameEntryActive;
    std::string nameBuffer;
    int32_t currentIndex;
    size_t count;
    std::string file;
    uint32_t saveTrigger;
    uint32_t loadTrigger;
    bool locked;
    bool operator==(const Observed&) const = default;
};

void PrintTo(const Observed& o, std::ostream* out) {
    *out << "menu " << o.menuEnabled << " naming " << o.nameEntryActive << " name '" << o.nameBuffer
         << "' index " << o.currentIndex << " count " << o.count << " save " << o.saveTrigger << " load "
         << o.loadTrigger << " locked " << o.locked << " file " << testing::PrintToString(o.file);
}

// The state after a key with `effect`, from the state before it (list index 1 of three).
Observed After(Observed o, Effect effect) {
    switch (effect) {
    case Effect::None:
        break;
    case Effect::Toggle:
        o.menuEnabled = !o.menuEnabled;
        // Showing the menu drops a pending name entry, hiding it does not: F1 while naming gives a
        // hidden menu with nameEntryActive still true. The name buffer is kept both ways.
        if (o.menuEnabled) o.nameEntryActive = false;
        o.locked = o.menuEnabled;
        break;
    case Effect::Reload:
        o.count = 4;
        break;
    case Effect::Previous:
        o.currentIndex = 0;
        break;
    case Effect::Teleport:
        o.loadTrigger = 1;
        break;
    case Effect::Next:
        o.currentIndex = 2;
        break;
    case Effect::BeginAdd:
        o.saveTrigger = 1;
        o.nameEntryActive = true;
        o.nameBuffer.clear();
        break;
    case Effect::CompleteAdd:
        o.count = 4;
        // The new entry comes from the HotPosition file: 3e3 is written as 3000 and the angle 4000
        // as 90. The text starts from THREE, not FOUR, because an add saves the list in memory
        // over whatever the file held.
        o.file = std::string(THREE) + "10.5 -20 3000 90 Pit\r\n";
        o.nameEntryActive = false;
        o.nameBuffer.clear();
        break;
    case Effect::Delete:
        // The selected entry, Two, goes. The index stays 1 and now points at Three, and the file
        // is again written from memory, without Four.
        o.count = 2;
        o.file = "1 1 1 1 One\r\n3 3 3 3 Three\r\n";
        break;
    }
    return o;
}

class MenuKeys : public testing::Test {
  protected:
    // The path is relative, so it names listFile only while the process's current directory is the
    // temporary folder.
    void SetUp() override { adapter.positionsFilePath = L"GamePositions.txt"; }
    // The lock is not part of the fixture and would otherwise stay on for the next test.
    void TearDown() override { SetGameInputLocked(false); }

    // A fresh adapter state: entry 1 of three selected, in free roam, the game's HotPosition
    // file written, the menu in `state`.
    void Enter(State state) {
        SetHost<uint32_t>(CARBON_GAME_STATE, 6);
        SetHost<uint32_t>(CARBON_SAVE_TRIGGER, 0);
        SetHost<uint32_t>(CARBON_LOAD_TRIGGER, 0);
        WriteBytes(hotFile, GAME_HOT_POSITION);
        WriteBytes(listFile, THREE);
        adapter.currentIndex = 1;
        // Has to run while the file still holds THREE; after the next write it would load four
        // entries, and the counts and files that After expects would no longer fit.
        adapter.ReloadPositions();
        WriteBytes(listFile, FOUR);
        adapter.menuEnabled = state == State::Browsing || state == State::Naming;
        adapter.nameEntryActive = state == State::HiddenWithNamePending || state == State::Naming;
        adapter.nameBuffer = adapter.nameEntryActive ? "Pit" : "";
        SetGameInputLocked(adapter.menuEnabled);
    }

    Observed Observe() {
        return {adapter.menuEnabled,
                adapter.nameEntryActive,
                adapter.nameBuffer,
                adapter.currentIndex,
                adapter.positions.size(),
                ReadBytes(listFile).value_or("(none)"),
                Host<uint32_t>(CARBON_SAVE_TRIGGER),
                Host<uint32_t>(CARBON_LOAD_TRIGGER),
                IsGameInputLocked()};
    }

    void Type(std::string_view text) {
        // The cast keeps a character above 0x7F in the range 0x80 to 0xFF; a signed char would be
        // negative and widen to a huge code.
        for (const char c : text) adapter.OnChar(static_cast<unsigned char>(c));
    }

    TempFolder folder;
    CurrentDirectory current{folder.path()};
    std::filesystem::path listFile = folder / L"GamePositions.txt";
    std::filesystem::path hotFile = folder / L"TRACKS" / L"HotPositionL5RA.HOT";
    CarbonGameProcessor adapter;
};

constexpr State ALL_STATES[] = {State::Hidden, State::HiddenWithNamePending, State::Browsing, State::Naming};

TEST_F(MenuKeys, EachKeyInEachState) {
    const struct {
        // Both keys of a row do the same. The hidden column serves State::Hidden and
        // State::HiddenWithNamePending alike, so F9 does not complete a pending name while the
        // menu is hidden.
        uint16_t keys[2];
        Effect hidden, browsing, naming;
    } bindings[] = {
        {{VK_F1, VK_NUMLOCK}, Effect::Toggle, Effect::Toggle, Effect::Toggle},
        {{VK_F5, VK_NUMPAD0}, Effect::None, Effect::Reload, Effect::None},
        {{VK_F6, VK_NUMPAD4}, Effect::None, Effect::Previous, Effect::None},
        {{VK_F7, VK_NUMPAD5}, Effect::None, Effect::Teleport, Effect::None},
        {{VK_F8, VK_NUMPAD6}, Effect::None, Effect::Next, Effect::None},
        {{VK_F9, VK_INSERT}, Effect::None, Effect::BeginAdd, Effect::CompleteAdd},
        {{VK_F10, VK_DELETE}, Effect::None, Effect::Delete, Effect::None},
    };
    for (const auto& binding : bindings) {
        for (const uint16_t key : binding.keys) {
            for (const State state : ALL_STATES) {
                SCOPED_TRACE(testing::Message() << "key 0x" << std::hex << key << " state " << std::dec
                                                << static_cast<int>(state));
                const Effect effect = state == State::Browsing ? binding.browsing
                                      : state == State::Naming ? binding.naming
                                                               : binding.hidden;
                Enter(state);
                const Observed expected = After(Observe(), effect);
                const bool shown = adapter.menuEnabled;
                // The return value does not say that something happened: F6 while naming changes
                // nothing yet returns true, because the menu is shown. With the menu hidden, just
                // the toggle keys return true.
                EXPECT_EQ(adapter.OnKeyDown(key), effect == Effect::Toggle || shown);
                EXPECT_EQ(Observe(), expected);
            }
        }
    }
}

// Unlike a bound key without an effect, these return false even while the menu is shown. 0x170 has
// VK_F1 (0x70) as its low byte, so a key code cut to 8 bits would toggle the menu.
TEST_F(MenuKeys, OtherKeysDoNothing) {
    for (const uint16_t key :
         {uint16_t{'A'}, uint16_t{'0'}, uint16_t{VK_F2}, uint16_t{VK_F11}, uint16_t{VK_F12},
          uint16_t{VK_NUMPAD1}, uint16_t{VK_NUMPAD9}, uint16_t{VK_RETURN}, uint16_t{VK_ESCAPE},
          uint16_t{VK_BACK}, uint16_t{VK_SPACE}, uint16_t{VK_HOME}, uint16_t{0x170}}) {
        for (const State state : ALL_STATES) {
            SCOPED_TRACE(testing::Message()
                         << "key 0x" << std::hex << key << " state " << std::dec << static_cast<int>(state));
            Enter(state);
            const Observed before = Observe();
            EXPECT_FALSE(adapter.OnKeyDown(key));
            EXPECT_EQ(Observe(), before);
        }
    }
}

TEST_F(MenuKeys, NameEntryThroughTheKeys) {
    Enter(State::Hidden);
    SetHost<uint32_t>(CARBON_GAME_STATE, 3); // in the front end: the list works all the same
    adapter.OnKeyDown(VK_F1);
    adapter.OnKeyDown(VK_INSERT);
    // The keypad digits typed with NUM LOCK on come as key-downs, which do nothing while
    // naming, and as characters, which are typed.
    for (const char c : std::string_view("Pit lane 45")) {
        // Taken as a command, NUM4 would move the index to 0 and NUM5 would set the load trigger;
        // both are checked below.
        if (c == '4') adapter.OnKeyDown(VK_NUMPAD4);
        if (c == '5') adapter.OnKeyDown(VK_NUMPAD5);
        adapter.OnChar(static_cast<unsigned char>(c));
    }
    adapter.OnChar('\r');
    adapter.OnKeyDown(VK_F9);
    EXPECT_FALSE(adapter.nameEntryActive);
    EXPECT_EQ(adapter.currentIndex, 1);
    EXPECT_EQ(Host<uint32_t>(CARBON_LOAD_TRIGGER), 0u);
    ASSERT_EQ(adapter.positions.size(), 4u);
    EXPECT_EQ(adapter.positions.back().name, "Pit lane 45");

    // F9 twice adds an entry with an empty name.
    adapter.OnKeyDown(VK_F9);
    // The first press cleared the buffer, so the previous name does not come back; the saved line
    // keeps the space after 90 with nothing behind it.
    adapter.OnKeyDown(VK_F9);
    ASSERT_EQ(adapter.positions.size(), 5u);
    EXPECT_EQ(adapter.positions.back().name, "");
    EXPECT_EQ(ReadBytes(listFile),
              std::string(THREE) + "10.5 -20 3000 90 Pit lane 45\r\n10.5 -20 3000 90 \r\n");
}

TEST_F(MenuKeys, HidingWhileNamingKeepsTheHiddenNameUntilTheNextAdd) {
    Enter(State::Browsing);
    adapter.OnKeyDown(VK_F9);
    Type("Brid");
    adapter.OnKeyDown(VK_F1);
    EXPECT_FALSE(adapter.menuEnabled);
    EXPECT_FALSE(IsGameInputLocked());
    EXPECT_TRUE(adapter.nameEntryActive);
    Type("ge");
    EXPECT_EQ(adapter.nameBuffer, "Bridge");

    adapter.OnKeyDown(VK_NUMLOCK);
    EXPECT_TRUE(adapter.menuEnabled);
    EXPECT_TRUE(IsGameInputLocked());
    // Showing the menu ends the entry but leaves its text, so the x below is ignored and the next
    // F9 starts a new name instead of adding Bridge.
    EXPECT_FALSE(adapter.nameEntryActive);
    EXPECT_EQ(adapter.nameBuffer, "Bridge");
    Type("x");
    EXPECT_EQ(adapter.nameBuffer, "Bridge");
    EXPECT_EQ(adapter.positions.size(), 3u); // nothing was added

    adapter.OnKeyDown(VK_F9);
    EXPECT_TRUE(adapter.nameEntryActive);
    EXPECT_EQ(adapter.nameBuffer, "");
}

TEST_F(MenuKeys, CharactersEditTheName) {
    // A name holds at most 32 characters. A tab adds three spaces, or as many as still fit: after
    // 30 characters, two.
    const std::string thirty(30, 'n');
    const std::string thirtyTwo(32, 'n');
    const struct {
        std::string before;
        // Cut to 8 bits, 0x0108 and 0x0109 would act as backspace and tab, and 0x0441 would add an
        // A.
        uint32_t character;
        std::string after;
    } cases[] = {
        {"Pit", 'a', "Pita"},
        {"Pit", ' ', "Pit "},
        {"Pit", '~', "Pit~"},
        {"Pit", 0x08, "Pi"},
        {"", 0x08, ""},
        {"Pit", 0x09, "Pit   "},
        {thirty, 0x09, thirty + "  "},
        {thirtyTwo, 'x', thirtyTwo},
        {thirtyTwo, 0x08, std::string(31, 'n')},
        // Ignored: Enter, Escape, other controls, DEL, the upper half of the code page.
        {"Pit", 0x0D, "Pit"},
        {"Pit", 0x1B, "Pit"},
        {"Pit", 0x0A, "Pit"},
        {"Pit", 0x00, "Pit"},
        {"Pit", 0x7F, "Pit"},
        {"Pit", 0x80, "Pit"},
        {"Pit", 0xE9, "Pit"},
        {"Pit", 0xFF, "Pit"},
        // From a Unicode window: characters beyond 8 bits are not taken as their low byte.
        {"Pit", 0x0441, "Pit"},
        {"Pit", 0x0108, "Pit"},
        {"Pit", 0x0109, "Pit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.before << "' + 0x" << std::hex << c.character);
        adapter.nameEntryActive = true;
        adapter.nameBuffer = c.before;
        adapter.OnChar(c.character);
        EXPECT_EQ(adapter.nameBuffer, c.after);
        EXPECT_TRUE(adapter.nameEntryActive);
    }

    // nameEntryActive is still true from the last case. Of the 40 characters typed, the first 32
    // stay and the rest are dropped.
    adapter.nameBuffer.clear();
    Type("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN");
    EXPECT_EQ(adapter.nameBuffer, "abcdefghijklmnopqrstuvwxyzABCDEF");

    // Without an add in progress characters change nothing, whether the menu is shown or not.
    for (const bool shown : {false, true}) {
        adapter.menuEnabled = shown;
        adapter.nameEntryActive = false;
        adapter.nameBuffer = "kept";
        Type("x\b\t");
        EXPECT_EQ(adapter.nameBuffer, "kept");
    }
}

} // namespace
