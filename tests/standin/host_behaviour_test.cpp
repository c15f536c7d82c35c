// The stand-in on its own (no module): it must play the game's part faithfully and see what
// a module does to it, or the end-to-end cases prove nothing.

#include "standin/game_folder.h"
#include "standin/input_records.h"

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
// decimal heading on the load trigger, each time clearing the flag. Its own stores never show
// as memory writes.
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
    EXPECT_EQ(now.Get("save_raised"), "false");
    EXPECT_EQ(now.Get("load_raised"), "false");
    EXPECT_EQ(now.Get("car"), "[10,20,30]");
    if (c.carStored) {
        EXPECT_EQ(now.Get("car_stored"), c.carStored);
    } else {
        EXPECT_FALSE(now.Has("car_stored"));
    }
    EXPECT_EQ(session.FirstOrEmpty("window").Get("unicode"), c.unicodeWindow ? "true" : "false");
    EXPECT_TRUE(session.All("memory_write").empty()) << session.output;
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
    EXPECT_EQ(session.All("memory").back().Get("save_raised"), "false");
}

// Underground 2's flags lie one byte apart and the game reads each as a 32-bit value: a 32-bit
// store of 1 raises exactly the flag it is aimed at (and clears the game's data after it); a
// byte store of 1 raises neither. The memory writes show each store as it was made.
TEST(HostBehaviourUnderground2, OnlyThirtyTwoBitStoresRaiseTheOverlappingFlags) {
    GameFolder game;
    game.Write(L"TRACKS\\HotPositionL4RA.HOT", "HOTPOSITION: 4, 5, 6 Angle = 100 Speed = 0.0\r\n");
    auto session = game.Run({L"--edition", L"underground2", L"--no-module"},
                            "poke 0x8900CD 4 0x1\nwait\npoke 0x8900CC 4 0x1\nwait\n"
                            "poke 0x8900CD 1 0x1\nwait\npoke 0x8900CC 1 0x1\nwait\ntrigger load\nwait\n");
    ASSERT_EQ(session.exitCode, 0u) << session.output;

    std::vector<long long> loadFrames, saveFrames;
    for (const auto& e : session.All("hot_position_loaded")) loadFrames.push_back(e.Number("frame"));
    for (const auto& e : session.All("hot_position_saved")) saveFrames.push_back(e.Number("frame"));
    EXPECT_EQ(loadFrames, (std::vector<long long>{1, 5})); // 5: the stand-in's own trigger, a 32-bit store
    EXPECT_EQ(saveFrames, (std::vector<long long>{2}));

    std::vector<std::string> writes;
    for (const auto& w : session.All("memory_write"))
        writes.push_back(w.Get("frame") + " " + w.Get("address") + " " + w.Get("before") + ">" +
                         w.Get("after"));
    EXPECT_EQ(writes,
              (std::vector<std::string>{"1 0x8900cd 005ac317>01000000", "2 0x8900cc 00>01",
                                        "2 0x8900ce 5ac3>0000", "3 0x8900cd 00>01", "4 0x8900cc 00>01"}))
        << session.output;
}

// Every byte that something other than the game changes anywhere in the data region shows:
// at another edition's address, at the region's ends, and where the game then stores over it.
// The memory report gives each patch site's page protection.
TEST(HostBehaviourMemory, ForeignWritesAnywhereInTheRegionShow) {
    GameFolder game;
    auto session = game.Run({L"--edition", L"carbon", L"--no-module"},
                            "poke 0x926064 4 0x1\npoke 0x860000 1 0xAB\npoke 0x135FFFC 4 0xC0FFEE00\nwait\n"
                            "poke 0xA99BBC 4 0x7\nstate freeroam\nwait\nreport\n");
    ASSERT_EQ(session.exitCode, 0u) << session.output;
    auto region = session.First("game_memory");
    ASSERT_TRUE(region) << session.output;
    EXPECT_EQ(region->Get("begin"), "0x860000");
    EXPECT_EQ(region->Get("end"), "0x1360000");

    std::vector<std::string> writes;
    for (const auto& w : session.All("memory_write")) {
        writes.push_back(w.Get("when") + " " + w.Get("address") + " " + w.Get("size") + " " +
                         w.Get("before") + ">" + w.Get("after"));
    }
    EXPECT_EQ(writes,
              (std::vector<std::string>{"frame 0x860000 1 00>ab", "frame 0x926064 1 00>01",
                                        "frame 0x135fffd 3 000000>eeffc0", "game_store 0xa99bbc 1 03>07"}))
        << session.output;
    EXPECT_EQ(session.All("memory").back().Number("game_state"), 6);

    auto before = session.All("memory").front();
    EXPECT_EQ(before.Get("code_byte_protection"), "0x20"); // PAGE_EXECUTE_READ, as game code
    EXPECT_TRUE(before.Has("front_end_flag_protection"));
    EXPECT_TRUE(before.Has("load_trigger_protection"));
}

TEST(HostBehaviourSession, WindowDeviceInputAndScreenshots) {
    GameFolder game;
    game.AddProbe(L"TRACKS\\L5RA.BUN");
    auto session = game.Run({L"--edition", L"carbon", L"--no-module"},
                            "wait\nkey F1 F10\ntype ab\nhwkey A\nwait\nhwmouse 5 -3 click\nuntil mouse\n"
                            "shot SHOT.PNG\nreset 800 600\nwait\nshot SHOT2.PNG\nopen TRACKS\\L5RA.BUN\n"
                            "open TRACKS\\MISSING.BUN\n");
    ASSERT_EQ(session.exitCode, 0u) << session.output;

    EXPECT_EQ(session.FirstOrEmpty("device_created").Get("ok"), "true");
    std::vector<std::string> messages;
    for (const auto& m : session.All("window_message"))
        messages.push_back(m.Get("message") + " " + m.Get("wparam"));
    std::vector<std::string> expected = {"WM_KEYDOWN 112",  "WM_KEYUP 112",  "WM_SYSKEYDOWN 121",
                                         "WM_SYSKEYUP 121", "WM_KEYDOWN 65", "WM_CHAR 97",
                                         "WM_KEYUP 65",     "WM_KEYDOWN 66", "WM_CHAR 98",
                                         "WM_KEYUP 66",     "WM_KEYDOWN 65", "WM_KEYUP 65"};
    EXPECT_EQ(messages, expected);

    // The key sent through the input queue reaches DirectInput's buffer: A (scan code 30)
    // down and up, as real records, by the next frame.
    auto keyboard = session.First("keyboard");
    ASSERT_TRUE(keyboard) << session.output;
    EXPECT_EQ(keyboard->Number("frame"), 2);
    ExpectRealRecords(keyboard->Rows("data_records"), {{30, 128}, {30, 0}});
    auto untilMouse = session.First("until");
    ASSERT_TRUE(untilMouse);
    EXPECT_EQ(untilMouse->Get("met"), "true");
    auto mouse = session.First("mouse");
    ASSERT_TRUE(mouse) << session.output;
    EXPECT_EQ(mouse->Number("dx"), 5);
    EXPECT_EQ(mouse->Number("dy"), -3);
    EXPECT_EQ(mouse->Get("state_result"), "0x0");

    auto shots = session.All("screenshot");
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[0].Number("width"), 640);
    EXPECT_EQ(shots[1].Number("width"), 800);
    EXPECT_EQ(session.FirstOrEmpty("device_reset").Get("ok"), "true");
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

// The game reads DirectInput in the order the script sets. A peek leaves the buffer as it
// was, and a state read does not empty it: the records then come whole from the buffered
// read, in every order.
TEST(HostBehaviourInput, EveryReadOrderSeesTheWholeBuffer) {
    GameFolder game;
    auto session = game.Run({L"--edition", L"carbon", L"--no-module"},
                            "input peek data state\nhwkey A\nwait\ninput state data\nhwkey B\nwait\n"
                            "input peek state data\nhwkey C\nwait\n");
    ASSERT_EQ(session.exitCode, 0u) << session.output;
    auto reads = session.All("keyboard");
    ASSERT_EQ(reads.size(), 3u) << session.output;
    EXPECT_EQ(reads[0].Get("order"), "peek,data,state");
    EXPECT_EQ(reads[0].Rows("peek_records"), reads[0].Rows("data_records"));
    ExpectRealRecords(reads[0].Rows("data_records"), {{30, 128}, {30, 0}});
    EXPECT_EQ(reads[1].Get("order"), "state,data");
    ExpectRealRecords(reads[1].Rows("data_records"), {{48, 128}, {48, 0}});
    EXPECT_EQ(reads[2].Get("order"), "peek,state,data");
    EXPECT_EQ(reads[2].Rows("peek_records"), reads[2].Rows("data_records"));
    ExpectRealRecords(reads[2].Rows("data_records"), {{46, 128}, {46, 0}});
    for (const auto& read : reads) {
        EXPECT_EQ(read.Get("data_result"), "0x0");
        EXPECT_EQ(read.Get("state_result"), "0x0");
    }
}

// Keys that a session sends through the input queue reach that session alone: another game
// running at the same time on the shared desktop, where other tests' programs run, gets none
// of them, neither in its window nor through DirectInput.
TEST(HostBehaviourInput, HardwareKeysReachOnlyTheirOwnSession) {
    GameFolder other;
    auto bystander = other.Start({L"--edition", L"carbon", L"--no-module", L"--timeout", L"3600"},
                                 "until keyboard 1000000\n", SessionPlace::SharedDesktop);
    ASSERT_TRUE(bystander.WaitFor("input_device")) << bystander.Finish().output;

    GameFolder game;
    auto session = game.Run({L"--edition", L"carbon", L"--no-module"}, "hwkey A B C\nwait\n");
    auto seen = bystander.Stop();
    ASSERT_EQ(session.exitCode, 0u) << session.output;
    auto keyboard = session.First("keyboard");
    ASSERT_TRUE(keyboard) << session.output;
    ExpectRealRecords(keyboard->Rows("data_records"),
                      {{30, 128}, {30, 0}, {48, 128}, {48, 0}, {46, 128}, {46, 0}});

    EXPECT_EQ(seen.exitCode, RunningSession::STOPPED_EXIT_CODE) << seen.output; // still waiting for a key
    auto window = seen.First("window");
    auto device = seen.First("input_device");
    ASSERT_TRUE(window && device) << seen.output;
    EXPECT_EQ(window->Get("created"), "true");
    EXPECT_EQ(device->Get("acquire"), "0x0");
    EXPECT_TRUE(seen.All("keyboard").empty()) << seen.output;
    EXPECT_TRUE(seen.All("window_message").empty()) << seen.output;
}

// On request the game asks Direct3D for the whole screen, in the display's present mode, and
// the device really runs full screen; a reset can go back to a window.
TEST(HostBehaviourSession, FullScreenOnRequest) {
    GameFolder game;
    auto session =
        game.Run({L"--edition", L"carbon", L"--no-module", L"--fullscreen"}, "wait\nreset windowed\nwait\n");
    ASSERT_EQ(session.exitCode, 0u) << session.output;
    auto device = session.First("device_created");
    ASSERT_TRUE(device) << session.output;
    EXPECT_EQ(device->Get("ok"), "true");
    EXPECT_EQ(device->Get("requested_windowed"), "false");
    EXPECT_EQ(device->Get("windowed"), "false");
    EXPECT_EQ(device->Get("device_windowed"), "false");
    auto reset = session.First("device_reset");
    ASSERT_TRUE(reset) << session.output;
    EXPECT_EQ(reset->Get("ok"), "true");
    EXPECT_EQ(reset->Get("device_windowed"), "true");
    EXPECT_EQ(reset->Number("device_width"), 640);
}

// World at another address: the game keeps its state where its moved image has it, and the
// start-up entry point still reads as the supported build's.
TEST(HostBehaviourMovedWorld, KeepsItsStateWhereTheImageIs) {
    GameFolder game(StandIn::Moved);
    game.Write(L"TRACKS\\HotPositionL5RA.HOT", "HOTPOSITION: 1, 2, 3 Angle = 0 Speed = 0.0\r\n");
    auto session = game.Run({L"--edition", L"world", L"--no-module", L"--entry-point", L"supported"},
                            "trigger load\nwait\npoke 0xDFC730 4 0x6\nwait\nreport\n");
    ASSERT_EQ(session.exitCode, 0u) << session.output;
    EXPECT_EQ(session.FirstOrEmpty("start").Get("image"), "0x500000");
    EXPECT_EQ(session.FirstOrEmpty("entry_point").Get("matches"), "true");
    auto now = session.All("memory").back();
    EXPECT_EQ(now.Get("save_trigger_address"), "0xe20e90");
    EXPECT_EQ(now.Get("load_trigger_address"), "0xe20e94");
    EXPECT_EQ(now.Number("game_state"), 6); // read at 0xCFC730 + 1 MiB
    EXPECT_TRUE(session.First("hot_position_loaded")) << session.output;

    // The other editions keep absolute addresses: they cannot run in a moved image.
    GameFolder other(StandIn::Moved);
    auto refused = other.Run({L"--edition", L"carbon", L"--no-module"});
    EXPECT_EQ(refused.exitCode, 2u) << refused.output;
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
