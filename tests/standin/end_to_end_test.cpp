// The module in the stand-in game, end to end: detection, build check, patches and every other
// byte the module writes into the game, settings written at exit, redirection, DirectInput
// (real and blanked), teleport through the menu keys and forced windowed mode.

#include "standin/game_folder.h"
#include "standin/input_records.h"
#include "standin/shot_pixels.h"
#include "support/code_page.h"
#include "support/held_file.h"
#include "support/temp_folder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <map>

#include <cwctype>

namespace {

const std::string BOX_CAPTION = "Compatibility Check - Rallex-Vantor by Orrindel";

std::string BoxText(const std::string& entryPoint, const std::string& version) {
    return "The current game version is not supported (" + entryPoint +
           "). \n\nSupported game version: " + version + "\n\nWould you like to activate the Vantor anyway?";
}

// The settings file that a session with the default values leaves where there was none: the
// module's keys in its own order.
const std::string NEW_SETTINGS =
    "[MAIN]\r\nEnabled = 1\r\nValidateEXE = 1\r\nCurrentIndex = 0\r\nPositionsFilePath = "
    "GamePositions.txt\r\nSkipFE = 0\r\nWindowed = 0\r\n[UI]\r\nFontSize1 = 14\r\nFontSize2 = "
    "32\r\n";

// The one it leaves of a file that held "[MAIN]" and SkipFE alone: the keys the file lacked
// follow SkipFE, then [UI].
std::string SettingsAfterSkipFE(const std::string& skipFE, const std::string& rest = "") {
    return "[MAIN]\r\nSkipFE = " + skipFE +
           "\r\nEnabled = 1\r\nValidateEXE = 1\r\nCurrentIndex = 0\r\nPositionsFilePath = "
           "GamePositions.txt\r\nWindowed = 0\r\n" +
           rest + "[UI]\r\nFontSize1 = 14\r\nFontSize2 = 32\r\n";
}

// Every byte the session saw written into the game's data region by anyone but the game:
// "moment address before>after", in the order they were seen.
std::vector<std::string> ForeignWrites(const SessionResult& session) {
    std::vector<std::string> writes;
    for (const auto& w : session.All("memory_write"))
        writes.push_back(w.Get("when") + " " + w.Get("address") + " " + w.Get("before") + ">" +
                         w.Get("after"));
    for (const auto& w : session.All("memory_writes_not_shown"))
        writes.push_back("and more: " + w.Get("runs"));
    for (const auto& w : session.All("memory_unreadable")) writes.push_back("unreadable " + w.Get("address"));
    return writes;
}

// The page protection of each site the module writes, as one line.
std::string Protections(const JsonFields& memory) {
    std::string text;
    for (const char* site : {"save_trigger", "load_trigger", "front_end_flag", "code_byte"}) {
        const std::string key = std::string(site) + "_protection";
        if (memory.Has(key)) text += std::string(site) + "=" + memory.Get(key) + " ";
    }
    return text;
}

struct EditionCase {
    const wchar_t* key;
    const wchar_t* probe;
    const char* version;
    const char* frontEndFlag; // its address, or nullptr
    bool codePatch;
};

const EditionCase editions[] = {
    {L"world", L"gameplay.dll", "1.0.0.1613", nullptr, false},
    {L"underground2", L"TRACKS\\L4RA.BUN", "1.2", nullptr, false},
    {L"mostwanted", L"TRACKS\\L2RA.BUN", "1.3", "0x926064", false},
    {L"carbon", L"TRACKS\\L5RA.BUN", "1.4", "0xa9e620", true},
    {L"prostreet", L"TRACKS\\L6R_FE.BUN", "1.1", "0xbfbc08", false},
    {L"undercover", L"TRACKS\\L8R_MW2.BUN", "1.0", "0xd79364", false},
};

class EditionEndToEnd : public ::testing::TestWithParam<EditionCase> {};

// A different build shows the box naming the edition's supported version; No drops the
// adapter, so the module writes nothing into the game, and the settings are still written.
TEST_P(EditionEndToEnd, DetectedByItsProbeFile) {
    const EditionCase& c = GetParam();
    GameFolder game;
    game.AddProbe(c.probe);
    auto session = game.Run({L"--edition", c.key, L"--entry-point", L"other"}, "box no\nwait\n");
    ASSERT_EQ(session.exitCode, 0u) << session.output;

    auto boxes = session.All("message_box");
    ASSERT_EQ(boxes.size(), 1u) << session.output;
    EXPECT_EQ(boxes[0].Get("caption"), BOX_CAPTION);
    EXPECT_EQ(boxes[0].Get("text"), BoxText("0x401000", c.version));
    EXPECT_EQ(boxes[0].Get("buttons"), "[2,6,7]"); // Cancel, Yes, No

    EXPECT_EQ(ForeignWrites(session), std::vector<std::string>{});
    EXPECT_EQ(game.Read(L"MODS\\Vantor.ini").value_or(""), NEW_SETTINGS);
}

// With the supported build there is no box. At start-up the module writes exactly the
// edition's patches into the game, nothing anywhere else in the game's data, and nothing at
// all later; every patched page keeps its protection. SkipFE goes back to the INI file.
TEST_P(EditionEndToEnd, PatchesFollowSkipFE) {
    const EditionCase& c = GetParam();
    for (const char* skip : {"0", "1"}) {
        SCOPED_TRACE(std::string("SkipFE ") + skip);
        GameFolder game;
        game.AddProbe(c.probe);
        game.WriteIni(std::string("SkipFE = ") + skip + "\r\n");
        auto session = game.Run({L"--edition", c.key, L"--entry-point", L"supported"}, "wait 2\n");
        ASSERT_EQ(session.exitCode, 0u) << session.output;
        EXPECT_TRUE(session.All("message_box").empty()) << session.output;

        std::vector<std::string> patches;
        if (c.codePatch) patches.push_back("module_load 0x89584b 74>eb");
        if (c.frontEndFlag && std::string(skip) == "1")
            patches.push_back(std::string("module_load ") + c.frontEndFlag + " 00>01");
        EXPECT_EQ(ForeignWrites(session), patches);

        auto before = session.All("memory").front();
        EXPECT_EQ(Protections(session.AfterModule()), Protections(before));
        EXPECT_EQ(game.Read(L"MODS\\Vantor.ini").value_or(""), SettingsAfterSkipFE(skip));
    }
}

INSTANTIATE_TEST_SUITE_P(Editions, EditionEndToEnd, ::testing::ValuesIn(editions), [](const auto& info) {
    std::wstring key = info.param.key;
    return std::string(key.begin(), key.end());
});

// World's executable 1 MiB above its usual place: the build check still reads the entry point
// as the supported build's (so no box), and the module writes nothing into the game.
TEST(MovedWorld, RecognisedAndUntouchedAtAnotherAddress) {
    GameFolder game(StandIn::Moved);
    game.AddProbe(L"gameplay.dll");
    auto session = game.Run({L"--edition", L"world", L"--entry-point", L"supported"}, "wait 2\n");
    ASSERT_EQ(session.exitCode, 0u) << session.output;
    EXPECT_EQ(session.FirstOrEmpty("start").Get("image"), "0x500000");
    EXPECT_TRUE(session.All("message_box").empty()) << session.output;
    EXPECT_EQ(ForeignWrites(session), std::vector<std::string>{});
    EXPECT_EQ(game.Read(L"MODS\\Vantor.ini").value_or(""), NEW_SETTINGS);

    GameFolder other(StandIn::Moved);
    other.AddProbe(L"gameplay.dll");
    auto asked = other.Run({L"--edition", L"world", L"--entry-point", L"other"}, "box no\n");
    ASSERT_EQ(asked.exitCode, 0u) << asked.output;
    auto boxes = asked.All("message_box");
    ASSERT_EQ(boxes.size(), 1u) << asked.output;
    EXPECT_EQ(boxes[0].Get("text"), BoxText("0x401000", "1.0.0.1613"));
}

struct ProbeLayout {
    const char* name;
    std::vector<std::wstring> files;   // created as files
    std::vector<std::wstring> folders; // created as folders
    const char* version;               // of the edition the module must pick
};

// The module probes World first, and any kind of entry with a probe's name counts.
TEST(Detection, ProbeOrderAndFolderProbes) {
    const ProbeLayout layouts[] = {
        {"World before Underground 2", {L"gameplay.dll", L"TRACKS\\L4RA.BUN"}, {}, "1.0.0.1613"},
        {"a folder named L5RA.BUN", {}, {L"TRACKS\\L5RA.BUN"}, "1.4"},
        {"Most Wanted before Carbon", {L"TRACKS\\L5RA.BUN", L"TRACKS\\L2RA.BUN"}, {}, "1.3"},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        GameFolder game;
        for (const auto& file : layout.files) game.AddProbe(file);
        for (const auto& folder : layout.folders) std::filesystem::create_directories(game.Path() / folder);
        auto session = game.Run({L"--edition", L"underground2", L"--entry-point", L"other"}, "box no\n");
        ASSERT_EQ(session.exitCode, 0u) << session.output;
        auto boxes = session.All("message_box");
        ASSERT_EQ(boxes.size(), 1u) << session.output;
        EXPECT_EQ(boxes[0].Get("text"), BoxText("0x401000", layout.version));
    }
}

// No probe file: no adapter and no box, and the settings are still written.
TEST(Detection, NoProbeFileMeansNoAdapter) {
    GameFolder game;
    auto session = game.Run({L"--edition", L"carbon", L"--entry-point", L"other"}, "box no\nwait\n");
    ASSERT_EQ(session.exitCode, 0u) << session.output;
    EXPECT_TRUE(session.All("message_box").empty()) << session.output;
    EXPECT_EQ(ForeignWrites(session), std::vector<std::string>{});
    EXPECT_EQ(game.Read(L"MODS\\Vantor.ini").value_or(""), NEW_SETTINGS);
}

struct AnswerCase {
    const char* button;
    bool adapterKept;
};

// Yes keeps the adapter (Carbon's patches land), No drops it; both finish the session.
TEST(BuildCheck, AnswerDecidesTheAdapter) {
    for (AnswerCase c : {AnswerCase{"yes", true}, AnswerCase{"no", false}}) {
        SCOPED_TRACE(c.button);
        GameFolder game;
        game.AddProbe(L"TRACKS\\L5RA.BUN");
        game.WriteIni("SkipFE = 1\r\n");
        auto session = game.Run({L"--edition", L"carbon", L"--entry-point", L"0x87e927"},
                                std::string("box ") + c.button + " " + BOX_CAPTION + "\nwait\n");
        ASSERT_EQ(session.exitCode, 0u) << session.output;
        auto boxes = session.All("message_box");
        ASSERT_EQ(boxes.size(), 1u) << session.output;
        EXPECT_EQ(boxes[0].Get("text"), BoxText("0x87e927", "1.4"));
        EXPECT_EQ(boxes[0].Get("answer"), c.button);
        auto after = session.AfterModule();
        EXPECT_EQ(after.Get("code_byte"), c.adapterKept ? "0xeb" : "0x74");
        EXPECT_EQ(after.Number("front_end_flag"), c.adapterKept ? 1 : 0);
        EXPECT_EQ(game.Read(L"MODS\\Vantor.ini").value_or(""), SettingsAfterSkipFE("1"));
        const std::string log = game.Read(L"MODS\\Vantor.log").value_or("");
        EXPECT_NE(
            log.find(
                " Build check: the game is not the supported build 1.4 (its entry point is 0x87e927, the "
                "supported build's 0x87e926), so the player is asked whether to go on\r\n"),
            std::string::npos)
            << log;
        EXPECT_NE(
            log.find(std::string(" Build check: the player answered ") + (c.adapterKept ? "Yes" : "No")),
            std::string::npos)
            << log;
        EXPECT_EQ(log.find(" Game patched: its code at 0x0089584B set to the byte 0xEB\r\n") !=
                      std::string::npos,
                  c.adapterKept)
            << log;
    }
}

// The running entry point in the box: lowercase hexadecimal without leading zeros, or "0".
TEST(BuildCheck, BoxNamesTheRunningEntryPoint) {
    const std::pair<const wchar_t*, const char*> cases[] = {{L"0x0", "0"}, {L"0x00ABCDEF", "0xabcdef"}};
    for (const auto& [entryPoint, shown] : cases) {
        SCOPED_TRACE(shown);
        GameFolder game;
        game.AddProbe(L"TRACKS\\L6R_FE.BUN");
        auto session = game.Run({L"--edition", L"prostreet", L"--entry-point", entryPoint}, "box no\n");
        ASSERT_EQ(session.exitCode, 0u) << session.output;
        auto boxes = session.All("message_box");
        ASSERT_EQ(boxes.size(), 1u) << session.output;
        EXPECT_EQ(boxes[0].Get("text"), BoxText(shown, "1.1"));
    }
}

// Cancel ends the process at once with status -1: the module never finishes loading and the
// INI file stays as it was.
TEST(BuildCheck, CancelEndsTheProcessWithoutSavingSettings) {
    GameFolder game;
    game.AddProbe(L"TRACKS\\L2RA.BUN");
    const std::string ini = "[MAIN]\r\n; the user's note\r\nCurrentIndex = 4\r\n";
    game.Write(L"MODS\\Vantor.ini", ini);
    auto session = game.Run({L"--edition", L"mostwanted", L"--entry-point", L"other"}, "box cancel\nwait\n");
    EXPECT_EQ(session.exitCode, 0xFFFFFFFFu) << session.output;
    ASSERT_EQ(session.All("message_box").size(), 1u) << session.output;
    EXPECT_FALSE(session.First("module")) << session.output;
    EXPECT_FALSE(session.First("exit"));
    EXPECT_EQ(game.Read(L"MODS\\Vantor.ini").value_or(""), ini);

    GameFolder bare;
    bare.AddProbe(L"TRACKS\\L2RA.BUN");
    auto second = bare.Run({L"--edition", L"mostwanted", L"--entry-point", L"other"}, "box cancel\n");
    EXPECT_EQ(second.exitCode, 0xFFFFFFFFu) << second.output;
    EXPECT_FALSE(bare.Exists(L"MODS\\Vantor.ini"));
}

// ValidateEXE 0 skips the check whatever the entry point: no box, adapter in place.
TEST(BuildCheck, ValidateExeOffShowsNoBox) {
    GameFolder game;
    game.AddProbe(L"TRACKS\\L5RA.BUN");
    game.WriteIni("ValidateEXE = 0\r\n");
    auto session = game.Run({L"--edition", L"carbon", L"--entry-point", L"other"}, "box no\nwait\n");
    ASSERT_EQ(session.exitCode, 0u) << session.output;
    EXPECT_TRUE(session.All("message_box").empty()) << session.output;
    EXPECT_EQ(session.AfterModule().Get("code_byte"), "0xeb");
}

// Enabled 0: no box even for a different build, no adapter, and the loaded values are saved.
TEST(Settings, DisabledModuleKeepsNoAdapterAndSavesTheLoadedValues) {
    GameFolder game;
    game.AddProbe(L"TRACKS\\L5RA.BUN");
    game.WriteIni("Enabled = 0\r\nCurrentIndex = 7\r\nPositionsFilePath = custom.txt\r\nSkipFE = 1\r\n"
                  "[UI]\r\nFontSize1 = 20\r\n");
    game.Write(L"custom.txt", "1 2 3 4 A\r\n");
    auto session = game.Run({L"--edition", L"carbon", L"--entry-point", L"other"}, "box no\nwait\n");
    ASSERT_EQ(session.exitCode, 0u) << session.output;
    EXPECT_TRUE(session.All("message_box").empty()) << session.output;
    EXPECT_EQ(ForeignWrites(session), std::vector<std::string>{});
    EXPECT_EQ(game.Read(L"MODS\\Vantor.ini").value_or(""),
              "[MAIN]\r\nEnabled = 0\r\nCurrentIndex = 7\r\nPositionsFilePath = custom.txt\r\nSkipFE = 1\r\n"
              "ValidateEXE = 1\r\nWindowed = 0\r\n[UI]\r\nFontSize1 = 20\r\nFontSize2 = 32\r\n");
}

// A positions path typed with letters beyond ASCII names that file: its three entries keep
// CurrentIndex 2 valid (a garbled name finds no list and resets it to 0), and the path goes
// back into the INI file as the player wrote it.
TEST(Settings, PositionsPathWithLettersBeyondAsciiNamesTheTypedFile) {
    const std::wstring typed = L"Trasy \u0160umava \u0152uvre.txt";
    ASSERT_TRUE(CodePageMatters(typed))
        << "code page " << GetACP() << " cannot show the fault with these letters";
    const std::string bytes = InProcessCodePage(typed);
    GameFolder game;
    game.AddProbe(L"TRACKS\\L5RA.BUN");
    game.WriteIni("PositionsFilePath = " + bytes + "\r\nCurrentIndex = 2\r\n");
    game.Write(typed, "1 1 1 1 One\r\n2 2 2 2 Two\r\n3 3 3 3 Three\r\n");
    auto session = game.Run({L"--edition", L"carbon", L"--entry-point", L"supported"}, "wait\n");
    ASSERT_EQ(session.exitCode, 0u) << session.output;
    EXPECT_EQ(
        game.Read(L"MODS\\Vantor.ini").value_or(""),
        "[MAIN]\r\nPositionsFilePath = " + bytes +
            "\r\nCurrentIndex = 2\r\nEnabled = 1\r\nValidateEXE = 1\r\nSkipFE = 0\r\nWindowed = 0\r\n[UI]\r\n"
            "FontSize1 = 14\r\nFontSize2 = 32\r\n");
}

// Another program (an editor, say) holds the INI file open while the game runs: the settings
// are still saved at exit, into the file itself.
TEST(Settings, SavedAtExitWhileAnotherProgramHoldsTheFile) {
    GameFolder game;
    game.AddProbe(L"TRACKS\\L2RA.BUN");
    game.WriteIni("SkipFE = 1\r\n; the user's note\r\n");
    FileHeldElsewhere held(game.Path() / L"MODS" / L"Vantor.ini", L"rw");
    ASSERT_TRUE(held.Holding()) << held.Answer();
    auto session = game.Run({L"--edition", L"mostwanted", L"--entry-point", L"supported"}, "wait\n");
    ASSERT_EQ(session.exitCode, 0u) << session.output;
    EXPECT_EQ(game.Read(L"MODS\\Vantor.ini").value_or(""), SettingsAfterSkipFE("1", "; the user's note\r\n"));
    const std::string log = game.Read(L"MODS\\Vantor.log").value_or("");
    EXPECT_NE(log.find("\\MODS\\Vantor.ini, written into the file itself since the file is held by another "
                       "program\r\n"),
              std::string::npos)
        << log;
}

std::string Utf16LittleEndianWithMark(const std::wstring& text) {
    std::string bytes = "\xFF\xFE";
    for (wchar_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>((c >> 8) & 0xFF);
    }
    return bytes;
}

// A track file opened by its relative name yields the modded content listed in Vantor.dat;
// files without an entry open as they are. The game's own HotPosition writes go through the
// same replacement.
TEST(Redirection, TrackFileOpenedByRelativeNameYieldsModdedContent) {
    GameFolder game;
    game.AddProbe(L"TRACKS\\L5RA.BUN");
    game.Write(L"TRACKS\\STREAML5RA.BUN", "original track");
    game.Write(L"MODS\\STREAML5RA.BUN", "modded track");
    std::wstring key = (game.Path() / L"TRACKS" / L"STREAML5RA.BUN").wstring();
    for (wchar_t& ch : key) ch = static_cast<wchar_t>(std::towupper(ch));
    std::wstring value = (game.Path() / L"MODS" / L"STREAML5RA.BUN").wstring();
    game.Write(L"MODS\\Vantor.dat", Utf16LittleEndianWithMark(key + L"|" + value + L"|"));

    auto session =
        game.Run({L"--edition", L"carbon", L"--entry-point", L"supported"},
                 "open TRACKS\\STREAML5RA.BUN\nopen TRACKS\\streaml5ra.bun\nopen TRACKS\\L5RA.BUN\n");
    ASSERT_EQ(session.exitCode, 0u) << session.output;
    auto opens = session.All("file_opened");
    ASSERT_EQ(opens.size(), 3u) << session.output;
    EXPECT_EQ(opens[0].Get("content"), "modded track");
    EXPECT_EQ(opens[1].Get("content"), "modded track"); // the lookup is by the upper-cased name
    EXPECT_EQ(opens[2].Get("content"), "game data");
    EXPECT_EQ(game.Read(L"TRACKS\\STREAML5RA.BUN").value_or(""), "original track");
}

// With [DEBUG] ReloadRedirectList = 1 the list is followed: vantor-dat build rewrites it in the
// middle of a session, and the open a second later is served from the new replacement.
TEST(Redirection, AListRebuiltMidSessionServesTheNextOpen) {
    GameFolder game;
    game.AddProbe(L"TRACKS\\L5RA.BUN");
    game.Write(L"TRACKS\\STREAML5RA.BUN", "original track");
    game.Write(L"MODS\\First\\TRACKS\\STREAML5RA.BUN", "first mod");
    game.Write(L"MODS\\Second\\TRACKS\\STREAML5RA.BUN", "second mod");
    game.Write(L"MODS\\Vantor.ini", "[DEBUG]\r\nReloadRedirectList = 1\r\n");
    std::filesystem::create_directories(game.Path() / L"tools");
    std::filesystem::copy_file(FromHostPath(VANTOR_DAT_EXE), game.Path() / L"tools" / L"vantor-dat.exe");
    std::wstring key = (game.Path() / L"TRACKS" / L"STREAML5RA.BUN").wstring();
    for (wchar_t& ch : key) ch = static_cast<wchar_t>(std::towupper(ch));
    const std::wstring first = (game.Path() / L"MODS" / L"First" / L"TRACKS" / L"STREAML5RA.BUN").wstring();
    game.Write(L"MODS\\Vantor.dat", Utf16LittleEndianWithMark(key + L"|" + first + L"|"));

    auto session = game.Run({L"--edition", L"carbon", L"--entry-point", L"supported"},
                            "open TRACKS\\STREAML5RA.BUN\n"
                            "run tools\\vantor-dat.exe build --game . --mods MODS\\Second --replace\n"
                            "pause 1000\n"
                            "open TRACKS\\STREAML5RA.BUN\n");
    ASSERT_EQ(session.exitCode, 0u) << session.output;
    const JsonFields build = session.FirstOrEmpty("program_ended");
    EXPECT_EQ(build.Get("exit_code"), "0") << build.Get("output");
    const auto opens = session.All("file_opened");
    ASSERT_EQ(opens.size(), 2u) << session.output;
    EXPECT_EQ(opens[0].Get("content"), "first mod");
    EXPECT_EQ(opens[1].Get("content"), "second mod");

    const std::string log = game.Read(L"MODS\\Vantor.log").value_or("");
    for (const char* line :
         {" Setting [DEBUG] ReloadRedirectList = 1 (from the file)\r\n",
          "Vantor.dat is followed while the game runs",
          "Vantor.dat read again after a change: 1 entry used of 1 read; against the list before, 0 entries "
          "added, 0 entries removed, 1 entry changed\r\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
}

// Lists the game's positions list in Vantor.dat, to MODS\MyPositions.txt; returns that path.
std::wstring ListPositionsListAsMine(GameFolder& game) {
    std::wstring key = (game.Path() / L"GamePositions.txt").wstring();
    for (wchar_t& ch : key) ch = static_cast<wchar_t>(std::towupper(ch));
    const std::wstring value = (game.Path() / L"MODS" / L"MyPositions.txt").wstring();
    game.Write(L"MODS\\Vantor.dat", Utf16LittleEndianWithMark(key + L"|" + value + L"|"));
    return value;
}

// The positions list listed in Vantor.dat: the list is read at start, before any open is
// redirected, and from then on saves and reloads both reach the replacement, so a position
// added in the game is still there after a reload.
TEST(Redirection, ListedPositionsListIsSavedWhereItIsReadFrom) {
    GameFolder game;
    game.AddProbe(L"TRACKS\\L5RA.BUN");
    game.Write(L"GamePositions.txt", "100 5 -20 90 Pit\r\n");
    game.Write(L"MODS\\MyPositions.txt", "7 7 7 0 Mine\r\n");
    const std::wstring value = ListPositionsListAsMine(game);

    auto session =
        game.Run({L"--edition", L"carbon", L"--entry-point", L"supported", L"--state", L"freeroam"},
                 "car 10 20 30 8192\nkey F1\nwait\nkey F9\nwait 2\ntype Jump\nkey F9\nwait\n"
                 "key F5\nwait\nkey DELETE\nwait\nkey F1\nwait\n");
    ASSERT_EQ(session.exitCode, 0u) << session.output;
    // After the add, the reload read back both positions, and the delete removed the first.
    EXPECT_EQ(game.Read(L"MODS\\MyPositions.txt").value_or(""), "10 20 30 45 Jump\r\n");
    EXPECT_EQ(game.Read(L"GamePositions.txt").value_or(""), "100 5 -20 90 Pit\r\n");
    // The log tells a modder where the list went and came from.
    const std::string log = game.Read(L"MODS\\Vantor.log").value_or("");
    const std::string replacement(value.begin(), value.end()); // the temporary folder's name is ASCII
    for (const std::string& line :
         {" Saving GamePositions.txt into " + replacement + ", the file the name opens\r\n",
          "GamePositions.txt (read from " + replacement +
              ", the file the name opens): 2 positions loaded\r\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
}

// A listed positions list whose replacement does not exist yet: the first save creates the
// replacement, where the next start reads from, and leaves the game's own name alone.
TEST(Redirection, ListedPositionsListIsFirstSavedAsItsReplacement) {
    GameFolder game;
    game.AddProbe(L"TRACKS\\L5RA.BUN");
    ListPositionsListAsMine(game);

    auto session =
        game.Run({L"--edition", L"carbon", L"--entry-point", L"supported", L"--state", L"freeroam"},
                 "car 10 20 30 8192\nkey F1\nwait\nkey F9\nwait 2\ntype Jump\nkey F9\nwait\nkey F1\nwait\n");
    ASSERT_EQ(session.exitCode, 0u) << session.output;
    EXPECT_EQ(game.Read(L"MODS\\MyPositions.txt").value_or("(none)"), "10 20 30 45 Jump\r\n");
    EXPECT_FALSE(game.Read(L"GamePositions.txt").has_value());
}

// A hand-edited list with lines the module cannot read whole (a note, a decimal comma, a partial
// last line without a line end): through an add, a reload and a delete in the game, every such
// line stays in the file byte for byte, and the log says so.
TEST(PositionsList, LinesTheModuleCannotReadStayInTheFile) {
    GameFolder game;
    game.AddProbe(L"TRACKS\\L5RA.BUN");
    const std::string kept = "my notes: the jump is after the bridge\r\n12,5 3 4 90 Bridge\n3 3 3";
    game.Write(L"GamePositions.txt", "100 5 -20 90 Pit\r\n" + kept);
    auto session =
        game.Run({L"--edition", L"carbon", L"--entry-point", L"supported", L"--state", L"freeroam"},
                 "car 10 20 30 8192\nkey F1\nwait\nkey F9\nwait 2\ntype Jump\nkey F9\nwait\n"
                 "key F5\nwait\nkey DELETE\nwait\nkey F1\nwait\n");
    ASSERT_EQ(session.exitCode, 0u) << session.output;
    EXPECT_EQ(game.Read(L"GamePositions.txt").value_or(""), kept + "\r\n10 20 30 45 Jump\r\n");
    const std::string log = game.Read(L"MODS\\Vantor.log").value_or("");
    for (const char* line : {" Positions list line 2 could not be read whole: it has no valid x number",
                             " Positions list line 3 could not be read whole: it has no valid y number",
                             " Positions list line 4 could not be read whole: it has no valid angle number"})
        EXPECT_NE(log.find(std::string(line) +
                           ", so its entry has zeros from there; the line stays in the file "
                           "unchanged\r\n"),
                  std::string::npos)
            << line << " in\n"
            << log;
}

// What a player or modder looks at when a mod file is not used: Vantor.log says what the module
// decided, and the trace ([DEBUG] TraceFileOpens = 1) each open the game made, with its key.
TEST(Diagnostics, TheLogAndTheTraceOfASession) {
    GameFolder game;
    game.AddProbe(L"TRACKS\\L5RA.BUN");
    game.Write(L"MODS\\STREAML5RA.BUN", "modded track");
    game.Write(L"MODS\\Vantor.ini", "[DEBUG]\r\nTraceFileOpens = 1\r\n");
    std::wstring key = (game.Path() / L"TRACKS" / L"STREAML5RA.BUN").wstring();
    for (wchar_t& ch : key) ch = static_cast<wchar_t>(std::towupper(ch));
    std::wstring lowerKey = key;
    lowerKey.back() = L'n';
    const std::wstring value = (game.Path() / L"MODS" / L"STREAML5RA.BUN").wstring();
    game.Write(L"MODS\\Vantor.dat",
               Utf16LittleEndianWithMark(key + L"|" + value + L"|" + lowerKey + L"|" + value + L"|"));

    auto session = game.Run({L"--edition", L"carbon", L"--entry-point", L"supported"},
                            "open TRACKS\\streaml5ra.bun\nopen TRACKS\\L5RA.BUN\nwait\n");
    ASSERT_EQ(session.exitCode, 0u) << session.output;

    const std::string log = game.Read(L"MODS\\Vantor.log").value_or("");
    for (const char* line :
         {" Edition Carbon, recognised by its file TRACKS\\L5RA.BUN\r\n",
          " Build check: the game is the supported build 1.4 (entry point 0x87e926)\r\n",
          " Game patched: its code at 0x0089584B set to the byte 0xEB\r\n",
          "Vantor.dat: 2 entries used of 2 read\r\n",
          " Redirect list entry 2 can never match, as it holds lower-case letters: ",
          " File-open trace on (TraceFileOpens = 1): every file the game opens is listed in ",
          " Hooked CreateFileW: the game's file opens pass through the redirect list\r\n",
          " Hooked Direct3DCreate9: the menu can be drawn over the game\r\n",
          " Hooked Direct3DCreate9Ex: the menu can be drawn over a game that uses Direct3D 9Ex\r\n",
          " Hooked DirectInput8Create: the game's keyboard and mouse can be kept from it while the menu "
          "shows\r\n",
          " Menu keys taken from the game window's messages (ANSI window)\r\n",
          " Direct3D 9 device created: 640x480, windowed\r\n", " Font for the menu created: 14 points\r\n",
          " Font for the notice created: 32 points\r\n",
          " DirectInput started by the game (ANSI): its keyboards and mice read blank to it while the menu "
          "shows\r\n",
          // The system keyboard and mouse, by the names Wine gives them.
          " DirectInput device \"",
          "\" {6F1D2B61-D5A0-11CF-BFC7-444553540000} created by the game: it reads blank to the game while "
          "the menu "
          "shows\r\n",
          "\" {6F1D2B60-D5A0-11CF-BFC7-444553540000} created by the game: it reads blank to the game while "
          "the menu "
          "shows\r\n",
          " At exit: the hooks are removed\r\n", "Vantor.ini, the file replaced in one step\r\n",
          " Vantor stopped\r\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
    EXPECT_EQ(log.find("Loaded late"), std::string::npos) << log;

    const std::string trace = game.Read(L"MODS\\Vantor-opens.log").value_or("");
    EXPECT_TRUE(
        trace.starts_with("# time\tthread\tname\tkey\treplacement\taccess\tdisposition\tresult\r\n# Vantor "))
        << trace;
    EXPECT_NE(trace.find("\tTRACKS\\streaml5ra.bun\t"), std::string::npos) << trace;
    EXPECT_NE(trace.find("\\TRACKS\\STREAML5RA.BUN\t-> "), std::string::npos) << trace;
    EXPECT_NE(trace.find("\tTRACKS\\L5RA.BUN\t"), std::string::npos) << trace;
    EXPECT_NE(trace.find("\\TRACKS\\L5RA.BUN\tnot listed\tread\topen existing\tok\r\n"), std::string::npos)
        << trace;
}

bool ProcedureReplaced(const SessionResult& session) {
    auto procedure = session.First("window_procedure");
    return procedure && procedure->Get("replaced") == "true";
}

bool ServedByTheModule(const SessionResult& session, const char* event) {
    auto created = session.First(event);
    return created && created->Get("origin") == "Vantor.dll";
}

// A loader that loads plugins late: the game folder's dinput8.dll, which the game loads as it
// first reads input, after it made its window and its Direct3D device, loads the module then.
// Nothing breaks: the game's device stays the real one (no menu in it, F1 does nothing), its
// DirectInput made afterwards is proxied, the settings are saved at exit, and the log says why
// the menu cannot show.
TEST(LateStart, TheModuleLoadedAfterTheDeviceSaysSoAndHarmsNothing) {
    GameFolder game(StandIn::AtGameBase, ModuleFile::None);
    game.AddProbe(L"TRACKS\\L5RA.BUN");
    game.WriteIni("ValidateEXE = 0\r\n");
    std::filesystem::copy_file(FromHostPath(VANTOR_DLL), game.Path() / L"Vantor.asi");
    std::filesystem::copy_file(FromHostPath(LOADER_DOUBLE_DLL), game.Path() / L"dinput8.dll");
    const GameFolderDllFirst loaderFirst(L"dinput8");
    auto session = game.Run({L"--edition", L"carbon", L"--state", L"freeroam", L"--no-module"},
                            "wait\nshot before.png\nkey F1\nwait 2\nshot after.png\n");
    ASSERT_EQ(session.exitCode, 0u) << session.output;
    EXPECT_EQ(session.FirstOrEmpty("device_created").Get("origin"), "d3d9.dll") << session.output;
    EXPECT_EQ(session.FirstOrEmpty("directinput").Get("origin"), "Vantor.asi") << session.output;
    EXPECT_FALSE(ProcedureReplaced(session));
    const auto before = ReadShot(game.Read(L"before.png").value_or(""));
    const auto after = ReadShot(game.Read(L"after.png").value_or(""));
    ASSERT_TRUE(before && after) << session.output;
    EXPECT_FALSE(ShotsDiffer(*before, *after, ShotArea{0, 0, 200, 120}));

    const std::string log = game.Read(L"MODS\\Vantor.log").value_or("");
    for (const char* line :
         {" Loaded late: the game's window and Direct3D 9 were there before Vantor, so a Direct3D device the "
          "game made before cannot show the menu",
          " DirectInput started by the game (ANSI): ", " Vantor stopped\r\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
    EXPECT_NE(game.Read(L"MODS\\Vantor.ini").value_or("").find("CurrentIndex = 0"), std::string::npos);
}

// Records of the reads' calls of one kind ("data", "peek"), in order.
InputRecords RecordsOf(const std::vector<JsonFields>& reads, const std::string& call) {
    InputRecords all;
    for (const auto& read : reads) {
        for (auto& record : read.Rows(call + "_records")) all.push_back(record);
    }
    return all;
}

// The device's reads from the script's `post`-th key post (counted from 0) to the next one: the
// frames in which that post's keys have taken effect.
std::vector<JsonFields> ReadsAfterKeyPost(const SessionResult& session, const std::string& device, int post) {
    std::vector<JsonFields> reads;
    int posts = -1;
    for (const auto& line : session.events) {
        if (line.Event() == "keys_posted") ++posts;
        if (posts == post && line.Event() == device) reads.push_back(line);
    }
    return reads;
}

// With the menu hidden the game's DirectInput reads reach the real devices unchanged: every
// call succeeds, records come whole and real (a peek leaves them in the buffer, a state read
// does not take them), the mouse moves as it was moved.
TEST(DirectInput, ReadsReachTheDevicesUnchangedWhileTheMenuIsHidden) {
    GameFolder game;
    game.AddProbe(L"TRACKS\\L5RA.BUN");
    auto session =
        game.Run({L"--edition", L"carbon", L"--entry-point", L"supported", L"--state", L"freeroam"},
                 "input peek data state\nhwkey A\nwait\ninput state data\nhwkey B\nwait\n"
                 "input peek data state\nhwmouse 5 -3 click\nuntil mouse\nwait 2\n");
    ASSERT_EQ(session.exitCode, 0u) << session.output;
    auto created = session.First("directinput");
    ASSERT_TRUE(created) << session.output;
    EXPECT_EQ(created->Get("result"), "0x0");
    EXPECT_EQ(created->Get("origin"), "Vantor.dll"); // the reads below go through the module
    auto devices = session.All("input_device");
    ASSERT_EQ(devices.size(), 2u) << session.output;
    for (const auto& device : devices) {
        EXPECT_EQ(device.Get("created"), "true") << device.Get("device");
        EXPECT_EQ(device.Get("acquire"), "0x0") << device.Get("device");
        EXPECT_EQ(device.Get("origin"), "Vantor.dll") << device.Get("device");
    }

    auto keys = session.All("keyboard");
    ASSERT_EQ(keys.size(), 2u) << session.output;
    EXPECT_EQ(keys[0].Rows("peek_records"), keys[0].Rows("data_records"));
    ExpectRealRecords(keys[0].Rows("data_records"), {{30, 128}, {30, 0}});
    EXPECT_EQ(keys[1].Get("order"), "state,data");
    ExpectRealRecords(keys[1].Rows("data_records"), {{48, 128}, {48, 0}});
    for (const auto& read : keys) {
        EXPECT_EQ(read.Get("data_result"), "0x0");
        EXPECT_EQ(read.Get("state_result"), "0x0");
    }

    const auto moves = session.All("mouse");
    ASSERT_FALSE(moves.empty()) << session.output;
    // Wine hands DirectInput the button's release late at times: after the session's last read.
    const InputRecords mouseRecords = RecordsOf(session.All("mouse"), "data");
    if (mouseRecords.size() == 4) {
        ExpectRealRecords(mouseRecords, {{0, 5}, {4, 4294967293}, {12, 128}, {12, 0}});
    } else {
        ExpectRealRecords(mouseRecords, {{0, 5}, {4, 4294967293}, {12, 128}});
    }
    long long dx = 0, dy = 0;
    for (const auto& read : moves) {
        EXPECT_EQ(read.Get("data_result"), "0x0");
        EXPECT_EQ(read.Get("peek_result"), "0x0");
        EXPECT_EQ(read.Get("state_result"), "0x0");
        const auto peeked = read.Rows("peek_records");
        const auto taken = read.Rows("data_records");
        ASSERT_LE(peeked.size(), taken.size());
        EXPECT_TRUE(std::equal(peeked.begin(), peeked.end(), taken.begin())) << "a peek took records";
        dx += read.Number("dx");
        dy += read.Number("dy");
    }
    EXPECT_EQ(dx, 5);
    EXPECT_EQ(dy, -3);
}

// With the menu shown the game still gets as many records as the devices made, all zero, and
// every call's real result; a peek leaves the buffer as it was, a state read returns a blank
// state and empties the buffer, so a buffered read after it finds nothing. Hidden again, the
// menu lets real records through.
TEST(DirectInput, BlankWhileTheMenuIsShown) {
    GameFolder game;
    game.AddProbe(L"TRACKS\\L5RA.BUN");
    auto session =
        game.Run({L"--edition", L"carbon", L"--entry-point", L"supported", L"--state", L"freeroam"},
                 "key F1\nwait\ninput peek data state\nhwkey A\nwait\ninput peek state data\nhwkey B\n"
                 "wait\nhwmouse 5 -3 click\nuntil mouse\nwait 2\nkey F1\nwait\ninput data state\nhwkey C\n"
                 "wait\n");
    ASSERT_EQ(session.exitCode, 0u) << session.output;
    EXPECT_TRUE(ProcedureReplaced(session));
    EXPECT_TRUE(ServedByTheModule(session, "directinput"));
    auto keys = session.All("keyboard");
    ASSERT_EQ(keys.size(), 3u) << session.output;
    // Peek, buffered read, state: two blank records each time, a blank state.
    EXPECT_EQ(keys[0].Get("order"), "peek,data,state");
    ExpectBlankRecords(keys[0].Rows("peek_records"), 2);
    ExpectBlankRecords(keys[0].Rows("data_records"), 2);
    EXPECT_EQ(keys[0].Get("pressed"), "[]");
    // Peek, state, buffered read: the state read emptied the buffer.
    EXPECT_EQ(keys[1].Get("order"), "peek,state,data");
    ExpectBlankRecords(keys[1].Rows("peek_records"), 2);
    EXPECT_EQ(keys[1].Number("data_count"), 0);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(keys[i].Get("peek_result"), "0x0");
        EXPECT_EQ(keys[i].Get("data_result"), "0x0");
        EXPECT_EQ(keys[i].Get("state_result"), "0x0");
    }
    // The mouse while the menu shows: blank records, no movement, no button. (Wine may hand over
    // the click's release late, after the menu is hidden again, where it is real.)
    const auto mouseReads = ReadsAfterKeyPost(session, "mouse", 0);
    const InputRecords peeked = RecordsOf(mouseReads, "peek");
    ExpectBlankRecords(peeked, peeked.size());
    EXPECT_FALSE(peeked.empty());
    for (const auto& read : mouseReads) {
        EXPECT_EQ(read.Number("dx"), 0);
        EXPECT_EQ(read.Number("dy"), 0);
        EXPECT_EQ(read.Get("buttons"), "[0,0,0,0]");
    }
    // The menu hidden again: real records.
    ExpectRealRecords(keys[2].Rows("data_records"), {{46, 128}, {46, 0}});
}

std::map<long long, JsonFields> ByFrame(const std::vector<JsonFields>& reads) {
    std::map<long long, JsonFields> frames;
    for (const auto& read : reads) frames.emplace(read.Number("frame"), read);
    return frames;
}

// A game that keeps its key table from DirectInput's buffered records (the stand-in's "held"),
// with real key presses: a key held when the menu shows and let go while it shows is released
// in the game once the menu hides, stamped after the records the game saw; a key still held
// stays held until it is let go. The mouse's button comes back the same way, and the game's
// first state read after the menu shows no motion made while the menu showed (the game read
// only records meanwhile).
TEST(DirectInput, WhatTheMenuHidComesBackAsItIs) {
    GameFolder game;
    game.AddProbe(L"TRACKS\\L5RA.BUN");
    auto session =
        game.Run({L"--edition", L"carbon", L"--entry-point", L"supported", L"--state", L"freeroam"},
                 "hwdown W\nwait\nhwkey F1\nwait\nhwup W\nwait\nhwkey F1\nwait\n"
                 "hwdown S\nwait\nhwkey F1\nwait\nhwkey F1\nwait\nwait\nhwup S\nwait\n"
                 "input data\nhwmouse 0 0 down\nuntil mouse\nhwkey F1\nwait\nhwmouse 0 0 up\nuntil mouse\n"
                 "hwmouse 5 5\nuntil mouse\nhwkey F1\ninput data state\nwait 2\n");
    ASSERT_EQ(session.exitCode, 0u) << session.output;
    auto keys = ByFrame(session.All("keyboard"));
    for (const long long frame : {1, 2, 3, 4, 9}) ASSERT_TRUE(keys.count(frame)) << frame << session.output;
    const auto pressed = keys.at(1).Rows("data_records");
    ASSERT_EQ(pressed.size(), 1u) << session.output;
    EXPECT_EQ(keys.at(1).Get("held"), "[17]");
    // Shown: blank records, and W still held as far as the game can tell.
    ExpectBlankRecords(keys.at(3).Rows("data_records"), 1);
    EXPECT_EQ(keys.at(3).Get("held"), "[17]");
    // Hidden: W's release first, then the real records (F1's, which hid the menu).
    const auto after = keys.at(4).Rows("data_records");
    ASSERT_FALSE(after.empty()) << session.output;
    EXPECT_EQ(after[0][0], 17);
    EXPECT_EQ(after[0][1], 0);
    EXPECT_GE(after[0][2], pressed[0][2]);
    EXPECT_GT(after[0][3], pressed[0][3]);
    for (std::size_t i = 1; i < after.size(); ++i) EXPECT_GE(after[i][3], after[i - 1][3]) << i;
    EXPECT_EQ(keys.at(4).Get("held"), "[]");
    // S stays held through the menu, and its own release comes when it is let go.
    for (const long long frame : {5, 6, 7, 8}) {
        if (keys.count(frame)) {
            EXPECT_EQ(keys.at(frame).Get("held"), "[31]") << frame;
        }
    }
    ExpectRealRecords(keys.at(9).Rows("data_records"), {{31, 0}});
    EXPECT_EQ(keys.at(9).Get("held"), "[]");

    // The mouse: the first read after the menu (its order back to "data,state").
    const auto mouse = session.All("mouse");
    const auto firstAfter = std::find_if(
        mouse.begin(), mouse.end(), [](const JsonFields& read) { return read.Get("order") == "data,state"; });
    ASSERT_NE(firstAfter, mouse.end()) << session.output;
    const auto released = firstAfter->Rows("data_records");
    ASSERT_FALSE(released.empty()) << session.output;
    EXPECT_EQ(released[0][0], 12);
    EXPECT_EQ(released[0][1], 0);
    EXPECT_EQ(firstAfter->Get("held"), "[]");
    long long dx = 0, dy = 0;
    for (auto read = firstAfter; read != mouse.end(); ++read) {
        dx += read->Number("dx");
        dy += read->Number("dy");
        for (const auto& record : read->Rows("data_records"))
            EXPECT_GE(record[0], 12) << "motion after the menu";
    }
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
}

struct TeleportCase {
    const char* name;
    StandIn standIn;
    const wchar_t* edition;
    const wchar_t* probe;
    std::vector<std::string> writes; // the module's stores: start-up patches, F7's, the first F9's
};

class Teleport : public ::testing::TestWithParam<TeleportCase> {};

// The menu's teleport and capture through the game's own trigger handling: F7 makes the game
// load the selected position, F9 and a name capture the car's position. The module writes
// nothing into the game but the two trigger flags, as 32-bit stores, and leaves every page's
// protection as it was.
TEST_P(Teleport, MenuKeysMoveTheCarAndCaptureItsPosition) {
    const TeleportCase& c = GetParam();
    GameFolder game(c.standIn);
    game.AddProbe(c.probe);
    game.Write(L"GamePositions.txt", "100 5 -20 90 Pit\r\n");
    auto session =
        game.Run({L"--edition", c.edition, L"--entry-point", L"supported", L"--state", L"freeroam"},
                 "car 10 20 30 8192\nwait\nkey F1\nwait\nkey F7\nwait 2\nkey F9\nwait 2\ntype Jump\n"
                 "key F9\nwait\nkey F1\nwait\nreport\n");
    ASSERT_EQ(session.exitCode, 0u) << session.output;
    EXPECT_TRUE(ProcedureReplaced(session));
    auto loaded = session.First("hot_position_loaded");
    ASSERT_TRUE(loaded) << session.output;
    EXPECT_EQ(loaded->Number("frame"), 3);
    EXPECT_EQ(loaded->Get("car"), "[100,5,-20]");
    EXPECT_EQ(loaded->Number("heading"), 16384);

    auto saved = session.First("hot_position_saved");
    ASSERT_TRUE(saved) << session.output;
    EXPECT_EQ(saved->Number("frame"), 5);
    EXPECT_EQ(game.Read(L"GamePositions.txt").value_or(""), "100 5 -20 90 Pit\r\n100 5 -20 90 Jump\r\n");

    EXPECT_EQ(ForeignWrites(session), c.writes);
    EXPECT_EQ(Protections(session.All("memory").back()), Protections(session.All("memory").front()));
}

INSTANTIATE_TEST_SUITE_P(Editions, Teleport,
                         ::testing::Values(TeleportCase{"carbon",
                                                        StandIn::AtGameBase,
                                                        L"carbon",
                                                        L"TRACKS\\L5RA.BUN",
                                                        {"module_load 0x89584b 74>eb", "frame 0xb74bfc 00>01",
                                                         "frame 0xb74bf8 00>01"}},
                                           TeleportCase{"underground2",
                                                        StandIn::AtGameBase,
                                                        L"underground2",
                                                        L"TRACKS\\L4RA.BUN",
                                                        {"frame 0x8900cd 005ac317>01000000",
                                                         "frame 0x8900cc 00>01", "frame 0x8900ce 5ac3>0000"}},
                                           TeleportCase{"moved_world",
                                                        StandIn::Moved,
                                                        L"world",
                                                        L"gameplay.dll",
                                                        {"frame 0xe20e94 00>01", "frame 0xe20e90 00>01"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Windowed = 1: a game that asks for the whole screen gets a windowed device.
TEST(ForcedWindowedMode, FullScreenRequestGetsAWindow) {
    GameFolder game;
    game.AddProbe(L"TRACKS\\L5RA.BUN");
    game.WriteIni("Windowed = 1\r\n");
    auto session =
        game.Run({L"--edition", L"carbon", L"--entry-point", L"supported", L"--fullscreen"}, "wait 2\n");
    ASSERT_EQ(session.exitCode, 0u) << session.output;
    EXPECT_TRUE(ServedByTheModule(session, "direct3d"));
    auto device = session.First("device_created");
    ASSERT_TRUE(device) << session.output;
    EXPECT_EQ(device->Get("ok"), "true");
    EXPECT_EQ(device->Get("requested_windowed"), "false");
    EXPECT_EQ(device->Get("device_windowed"), "true");
}

} // namespace
