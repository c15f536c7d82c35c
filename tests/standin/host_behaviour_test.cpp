// The stand-in on its own (no module): it must play the game's part faithfully, or the
// end-to-end cases prove nothing.

#include "standin/game_folder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct HostCase {
    const wchar_t* edition;
    const char* hotPositionFile; // under TRACKS
    bool unicodeWindow;
    const char* carStored; // the car (10, 20, 30) in the edition's storage order; nullptr: none
};

class HostBehaviour : public ::testing::TestWithParam<HostCase> {};

// The game writes its position with a hexadecimal heading on the save trigger and reads a
// decimal heading on the load trigger, each time clearing the flag.
TEST_P(HostBehaviour, PlaysTheTriggersAndKeepsItsWindowKind) {
    const HostCase& c = GetParam();
    GameFolder game;
    std::wstring hotFile = std::wstring(L"TRACKS\\") +
                           std::wstring(c.hotPositionFile, c.hotPositionFile + strlen(c.hotPositionFile));
    game.Write(hotFile, "//\r\n//x\r\n//\r\n\r\nHOTPOSITION: 1.5, -2, 3 Angle = 8192 Speed = 0.0\r\n");

    auto session = game.Run({L"--edition", c.edition, L"--no-module"},
                            "trigger load\nwait 2\ncar 10 20 30 16384\ntrigger save\nwait 2\nreport\n");
    ASSERT_EQ(session.exitCode, 0u) << session.output;

    auto loaded = session.First("hot_position_loaded");
    ASSERT_TRUE(loaded) << session.output;
    EXPECT_EQ(loaded->Get("ok"), "true");
    EXPECT_EQ(loaded->Get("car"), "[1.5,-2,3]");
    EXPECT_EQ(loaded->Number("heading"), 8192);

    auto saved = session.First("hot_position_saved");
    ASSERT_TRUE(saved) << session.output;
    EXPECT_EQ(saved->Get("ok"), "true");
    EXPECT_EQ(game.Read(hotFile).value_or(""), "//\r\n//Start position saved by the game\r\n//\r\n\r\n"
                                               "HOTPOSITION: 10, 20, 30 Angle = 0x4000 Speed = 0.0\r\n");

    auto now = session.All("memory").back();
    EXPECT_EQ(now.Number("save_trigger"), 0);
    EXPECT_EQ(now.Number("load_trigger"), 0);
    EXPECT_EQ(now.Get("car"), "[10,20,30]");
    if (c.carStored) {
        EXPECT_EQ(now.Get("car_stored"), c.carStored);
    } else {
        EXPECT_FALSE(now.Has("car_stored"));
    }
    EXPECT_EQ(session.First("window")->Get("unicode"), c.unicodeWindow ? "true" : "false");
}

INSTANTIATE_TEST_SUITE_P(
    Editions, HostBehaviour,
    ::testing::Values(HostCase{L"underground2", "HotPositionL4RA.HOT", false, "[10,20,30]"},
                      HostCase{L"mostwanted", "HotPositionL2RA.HOT", false, "[-20,30,10]"},
                      HostCase{L"carbon", "HotPositionL5RA.HOT", false, "[-20,30,10]"},
                      HostCase{L"prostreet", "HotPositionL6RA.HOT", false, "[-20,30,10]"},
                      HostCase{L"undercover", "HotPositionL8R_MW2.HOT", false, nullptr},
                      HostCase{L"world", "HotPositionL5RA.HOT", true, nullptr}));

// ProStreet names its HotPosition file by the current track; with no track it writes none.
TEST(HostBehaviourProStreet, HotPositionFileFollowsTheTrack) {
    GameFolder game;
    auto session = game.Run({L"--edition", L"prostreet", L"--no-module"},
                            "track L6R_Drag\ntrigger save\nwait\ntrack none\ntrigger save\nwait\nreport\n");
    ASSERT_EQ(session.exitCode, 0u) << session.output;
    auto saves = session.All("hot_position_saved");
    ASSERT_EQ(saves.size(), 2u) << session.output;
    EXPECT_EQ(saves[0].Get("path"), "TRACKS\\HotPositionL6R_Drag.HOT");
    EXPECT_TRUE(game.Exists(L"TRACKS\\HotPositionL6R_Drag.HOT"));
    EXPECT_EQ(saves[1].Get("ok"), "false");
    EXPECT_EQ(session.All("memory").back().Get("track"), "null");
    EXPECT_EQ(session.All("memory").back().Number("save_trigger"), 0);
}

// Underground 2's flags are neighbouring bytes: a 32-bit store of 1 at the load flag must not
// be taken for a save request, and the other way round.
TEST(HostBehaviourUnderground2, OverlappingTriggersActSeparately) {
    GameFolder game;
    game.Write(L"TRACKS\\HotPositionL4RA.HOT", "HOTPOSITION: 4, 5, 6 Angle = 100 Speed = 0.0\r\n");
    auto session = game.Run({L"--edition", L"underground2", L"--no-module"}, "trigger load\nwait\n");
    ASSERT_EQ(session.exitCode, 0u) << session.output;
    EXPECT_TRUE(session.First("hot_position_loaded"));
    EXPECT_FALSE(session.First("hot_position_saved"));
}

TEST(HostBehaviourSession, WindowDeviceInputAndScreenshots) {
    GameFolder game;
    game.AddProbe(L"TRACKS\\L5RA.BUN");
    auto session = game.Run(
        {L"--edition", L"carbon", L"--no-module"},
        "wait\nkey F1 F10\ntype ab\nhwkey A\nhwmouse 5 -3 click\nwait 3\nshot SHOT.PNG\nreset 800 600\n"
        "wait\nshot SHOT2.PNG\nopen TRACKS\\L5RA.BUN\nopen TRACKS\\MISSING.BUN\n");
    ASSERT_EQ(session.exitCode, 0u) << session.output;

    EXPECT_EQ(session.First("device_created")->Get("ok"), "true");
    std::vector<std::string> messages;
    for (const auto& m : session.All("window_message"))
        messages.push_back(m.Get("message") + " " + m.Get("wparam"));
    std::vector<std::string> expected = {
        "WM_KEYDOWN 112", "WM_KEYUP 112", "WM_SYSKEYDOWN 121", "WM_SYSKEYUP 121", "WM_KEYDOWN 65",
        "WM_CHAR 97",     "WM_KEYUP 65",  "WM_KEYDOWN 66",     "WM_CHAR 98",      "WM_KEYUP 66"};
    ASSERT_GE(messages.size(), expected.size()) << session.output;
    EXPECT_EQ(std::vector<std::string>(messages.begin(), messages.begin() + 10), expected);

    // The key sent through the input queue reaches DirectInput's buffer: A (scan code 30) down, up.
    bool sawA = false;
    for (const auto& k : session.All("keyboard"))
        sawA = sawA || k.Get("records").find("[30,128]") != std::string::npos;
    EXPECT_TRUE(sawA) << session.output;
    auto mouse = session.First("mouse");
    ASSERT_TRUE(mouse) << session.output;
    EXPECT_EQ(mouse->Number("dx"), 5);
    EXPECT_EQ(mouse->Number("dy"), -3);
    EXPECT_NE(mouse->Get("records").find("[12,128]"), std::string::npos); // left button down

    auto shots = session.All("screenshot");
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[0].Number("width"), 640);
    EXPECT_EQ(shots[1].Number("width"), 800);
    EXPECT_EQ(session.First("device_reset")->Get("ok"), "true");
    auto png = game.Read(L"SHOT.PNG");
    ASSERT_TRUE(png);
    EXPECT_EQ(png->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_GT(shots[0].Number("mean_brightness"), 20);

    auto opens = session.All("file_opened");
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[0].Get("opened"), "true");
    EXPECT_EQ(opens[1].Get("opened"), "false");
    EXPECT_EQ(opens[1].Number("error"), 2); // ERROR_FILE_NOT_FOUND
}

TEST(HostBehaviourSession, ScriptErrorsNameTheLine) {
    GameFolder game;
    auto session = game.Run({L"--edition", L"carbon", L"--no-module"}, "wait\n# note\ncar 1 2\n");
    EXPECT_EQ(session.exitCode, 2u);
    auto error = session.First("error");
    ASSERT_TRUE(error) << session.output;
    EXPECT_EQ(error->Number("line"), 3);
}

} // namespace
