// The module in the stand-in game, end to end: detection, build check, patches, settings
// written at exit, redirection and (once the module draws its menu) teleport.

#include "standin/game_folder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>

namespace {

const std::string BOX_CAPTION = "Compatibility Check - Rallex-Vantor by Orrindel";

std::string BoxText(const std::string& entryPoint, const std::string& version) {
    return "The current game version is not supported (" + entryPoint +
           "). \n\nSupported game version: " + version + "\n\nWould you like to activate the Vantor anyway?";
}

std::string DefaultSettings(const std::string& skipFE) {
    return "[MAIN]\r\nCurrentIndex = 0\r\nEnabled = 1\r\nPositionsFilePath = GamePositions.txt\r\nSkipFE = " +
           skipFE + "\r\nValidateEXE = 1\r\nWindowed = 0\r\n[UI]\r\nFontSize1 = 14\r\nFontSize2 = 32\r\n";
}

struct EditionCase {
    const wchar_t* key;
    const wchar_t* probe;
    const char* version;
    bool frontEndFlag;
    bool codePatch;
};

const EditionCase editions[] = {
    {L"world", L"gameplay.dll", "1.0.0.1613", false, false},
    {L"underground2", L"TRACKS\\L4RA.BUN", "1.2", false, false},
    {L"mostwanted", L"TRACKS\\L2RA.BUN", "1.3", true, false},
    {L"carbon", L"TRACKS\\L5RA.BUN", "1.4", true, true},
    {L"prostreet", L"TRACKS\\L6R_FE.BUN", "1.1", true, false},
    {L"undercover", L"TRACKS\\L8R_MW2.BUN", "1.0", true, false},
};

class EditionEndToEnd : public ::testing::TestWithParam<EditionCase> {};

// A different build shows the box naming the edition's supported version; No drops the
// adapter, so nothing is patched, and the settings are still written at exit.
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

    auto after = session.AfterModule();
    if (c.frontEndFlag) {
        EXPECT_EQ(after.Number("front_end_flag"), 0);
    }
    if (c.codePatch) {
        EXPECT_EQ(after.Get("code_byte"), "0x74");
    }
    EXPECT_EQ(game.Read(L"MODS\\Vantor.ini").value_or(""), DefaultSettings("0"));
}

// With the supported build there is no box; the front-end patch follows SkipFE, Carbon's code
// byte is patched either way, and SkipFE goes back to the INI file at exit.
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

        auto before = session.All("memory").front();
        auto after = session.AfterModule();
        if (c.frontEndFlag) {
            EXPECT_EQ(before.Number("front_end_flag"), 0);
            EXPECT_EQ(after.Number("front_end_flag"), std::stoi(skip));
        }
        if (c.codePatch) {
            EXPECT_EQ(before.Get("code_byte"), "0x74");
            EXPECT_EQ(after.Get("code_byte"), "0xeb");
        }
        // Nothing else in the game's state moves.
        EXPECT_EQ(after.Number("game_state"), before.Number("game_state"));
        EXPECT_EQ(after.Number("save_trigger"), 0);
        EXPECT_EQ(after.Number("load_trigger"), 0);
        EXPECT_EQ(game.Read(L"MODS\\Vantor.ini").value_or(""), DefaultSettings(skip));
    }
}

INSTANTIATE_TEST_SUITE_P(Editions, EditionEndToEnd, ::testing::ValuesIn(editions), [](const auto& info) {
    std::wstring key = info.param.key;
    return std::string(key.begin(), key.end());
});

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
    EXPECT_EQ(session.AfterModule().Get("code_byte"), "0x74");
    EXPECT_EQ(game.Read(L"MODS\\Vantor.ini").value_or(""), DefaultSettings("0"));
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
        EXPECT_EQ(game.Read(L"MODS\\Vantor.ini").value_or(""), DefaultSettings("1"));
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
    auto after = session.AfterModule();
    EXPECT_EQ(after.Get("code_byte"), "0x74");
    EXPECT_EQ(after.Number("front_end_flag"), 0);
    EXPECT_EQ(game.Read(L"MODS\\Vantor.ini").value_or(""),
              "[MAIN]\r\nCurrentIndex = 7\r\nEnabled = 0\r\nPositionsFilePath = custom.txt\r\nSkipFE = 1\r\n"
              "ValidateEXE = 1\r\nWindowed = 0\r\n[UI]\r\nFontSize1 = 20\r\nFontSize2 = 32\r\n");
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

// The menu's teleport and capture through the game's own trigger handling. Needs the module
// to subclass the game window (graphics interception); skipped until it does.
TEST(Teleport, MenuKeysMoveTheCarAndCaptureItsPosition) {
    GameFolder game;
    game.AddProbe(L"TRACKS\\L5RA.BUN");
    game.Write(L"GamePositions.txt", "100 5 -20 90 Pit\r\n");
    auto session = game.Run(
        {L"--edition", L"carbon", L"--entry-point", L"supported", L"--state", L"freeroam"},
        "car 10 20 30 8192\nwait\nkey F1\nwait\nkey F7\nwait 2\n"
        "key F9\nwait 2\ntype Jump\nkey F9\nwait\nhwkey A\nhwmouse 5 -3 click\nwait 3\nkey F1\nwait\n");
    ASSERT_EQ(session.exitCode, 0u) << session.output;
    auto procedure = session.First("window_procedure");
    if (!procedure || procedure->Get("replaced") != "true")
        GTEST_SKIP() << "the module does not subclass the game window yet";

    auto loaded = session.First("hot_position_loaded");
    ASSERT_TRUE(loaded) << session.output;
    EXPECT_EQ(loaded->Get("car"), "[100,5,-20]");
    EXPECT_EQ(loaded->Number("heading"), 16384);

    auto saved = session.First("hot_position_saved");
    ASSERT_TRUE(saved) << session.output;
    EXPECT_EQ(game.Read(L"GamePositions.txt").value_or(""), "100 5 -20 90 Pit\r\n100 5 -20 90 Jump\r\n");

    // While the menu is shown the game's DirectInput keyboard delivers blank records.
    for (const auto& k : session.All("keyboard"))
        EXPECT_EQ(k.Get("records").find("[30,128]"), std::string::npos);
}

} // namespace
