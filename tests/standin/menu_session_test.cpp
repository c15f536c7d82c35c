// A player's menu session in the stand-in game with the real module: the menu in the presented
// frames (compared pixel by pixel with the game's own frames), browsing and teleport in free
// roam, the fixed notice outside it, naming a position, deleting one, DirectInput blanked while
// the menu is shown, a device reset, forced windowed mode, World's Unicode window, and another
// overlay inside or outside the module's proxy.

#include "standin/game_folder.h"
#include "standin/input_records.h"
#include "standin/shot_pixels.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t WIDTH = 640;
constexpr uint32_t HEIGHT = 360;

// Where the menu text starts, clear of the car, which the positions below keep to the right.
constexpr ShotArea TOP_LEFT{0, 0, 200, 120};
constexpr ShotArea CENTRE{WIDTH / 2 - 40, HEIGHT / 2 - 20, WIDTH / 2 + 40, HEIGHT / 2 + 20};
// At this size the browsing menu reaches below the middle of the screen, and the notice makes
// way for it: an entry is drawn below the menu's box, still centred across the screen, and the
// two-line fixed notice, which has no room there, at the bottom of the screen.
constexpr ShotArea NOTICE{WIDTH / 2 - 40, 310, WIDTH / 2 + 40, 330};
// Right of the notice's middle, and at the left edge (left of the road in both scenes): only a
// text as wide as the fixed notice reaches them.
constexpr ShotArea RIGHT_OF_NOTICE{WIDTH / 2 + 120, 310, WIDTH / 2 + 200, 330};
constexpr ShotArea LEFT_OF_NOTICE{5, 310, 40, 330};

constexpr char POSITIONS[] = "300 0 0 0 Docks\r\n200 5 -10 90 Bridge\r\n250 7 -50 180 Tunnel\r\n";

// The start of both Carbon sessions, the same with and without the module: hidden, shown, and
// hidden again.
constexpr char OPENING[] = "wait\nshot hidden.png\nkey F1\nshot shown.png\nkey F1\nshot hidden_again.png\n";

ShotPixels Shot(const GameFolder& game, const wchar_t* name) {
    const std::optional<ShotPixels> shot = ReadShot(game.Read(name).value_or(""));
    EXPECT_TRUE(shot) << "no readable shot";
    return shot.value_or(ShotPixels{});
}

bool ProcedureReplaced(const SessionResult& session) {
    const auto reports = session.All("window_procedure");
    return !reports.empty() && reports.back().Get("replaced") == "true";
}

// One session of a player on Carbon; a session without the module, with the same opening,
// gives the game's own frames.
TEST(MenuSession, BrowseTeleportNameDeleteAndReset) {
    GameFolder withoutModule;
    withoutModule.AddProbe(L"TRACKS\\L5RA.BUN");
    const auto plain = withoutModule.Run({L"--edition", L"carbon", L"--entry-point", L"supported", L"--state",
                                          L"freeroam", L"--size", L"640x360", L"--no-module"},
                                         OPENING);
    ASSERT_EQ(plain.exitCode, 0u) << plain.output;

    GameFolder game;
    game.AddProbe(L"TRACKS\\L5RA.BUN");
    game.Write(L"GamePositions.txt", POSITIONS);
    const std::string script = std::string(OPENING) +
                               // Shown: DirectInput reads blank; browsing to the second entry.
                               "key F1\nwait\nhwkey A\nwait\n"
                               "key F8\nkey NUMPAD6\nkey F6\nkey NUMPAD4\nkey NUMPAD6\nshot browsing.png\n"
                               "key F7\nwait 2\n"
                               // Outside free roam: the fixed notice, and no teleport.
                               "state frontend\nkey F1\nshot front_end.png\nkey F1\nshot notice.png\n"
                               "key F7\nwait 2\nstate freeroam\n"
                               // A position named and saved, then the selected one deleted.
                               "key F9\nwait 2\ntype Pit lane\nshot naming.png\nkey F9\nwait\nkey DELETE\n"
                               "shot before_reset.png\nreset\nshot after_reset.png\n"
                               // Hidden: DirectInput reads keys again.
                               "key F1\nwait\nhwkey B\nwait\n";
    const auto session = game.Run({L"--edition", L"carbon", L"--entry-point", L"supported", L"--state",
                                   L"freeroam", L"--size", L"640x360"},
                                  script);
    ASSERT_EQ(session.exitCode, 0u) << session.output;
    EXPECT_TRUE(ProcedureReplaced(session));

    // Hidden, the frames are the game's own; shown, the menu and the selected entry are drawn.
    const ShotPixels game0 = Shot(withoutModule, L"hidden.png");
    ASSERT_EQ(game0.width, WIDTH);
    ASSERT_EQ(game0.height, HEIGHT);
    EXPECT_EQ(Shot(game, L"hidden.png"), game0);
    const ShotPixels shown = Shot(game, L"shown.png");
    const ShotPixels game1 = Shot(withoutModule, L"shown.png");
    EXPECT_TRUE(ShotsDiffer(shown, game1, TOP_LEFT));
    EXPECT_TRUE(ShotsDiffer(shown, game1, CENTRE));
    EXPECT_TRUE(ShotsDiffer(shown, game1, NOTICE));
    EXPECT_FALSE(ShotsDiffer(shown, game1, RIGHT_OF_NOTICE));
    EXPECT_EQ(Shot(game, L"hidden_again.png"), Shot(withoutModule, L"hidden_again.png"));

    // Each of F8, NUM 6, F6, NUM 4, NUM 6 moved the selection: only then is the second entry
    // the one F7 loads.
    const ShotPixels browsing = Shot(game, L"browsing.png");
    EXPECT_TRUE(ShotsDiffer(browsing, shown, NOTICE));
    const auto loaded = session.All("hot_position_loaded");
    ASSERT_EQ(loaded.size(), 1u) << session.output;
    EXPECT_EQ(loaded[0].Get("car"), "[200,5,-10]");

    // In the front end: the fixed notice, wider than an entry, and F7 loads nothing.
    const ShotPixels frontEnd = Shot(game, L"front_end.png");
    const ShotPixels notice = Shot(game, L"notice.png");
    EXPECT_TRUE(ShotsDiffer(notice, frontEnd, TOP_LEFT));
    EXPECT_TRUE(ShotsDiffer(notice, frontEnd, RIGHT_OF_NOTICE));

    // Naming shows the prompt; the name is saved with the car's position, and DELETE removed
    // the selected entry.
    EXPECT_TRUE(ShotsDiffer(Shot(game, L"naming.png"), browsing, CENTRE));
    EXPECT_EQ(game.Read(L"GamePositions.txt").value_or(""),
              "300 0 0 0 Docks\r\n250 7 -50 180 Tunnel\r\n200 5 -10 90 Pit lane\r\n");

    // The reset keeps the menu: the same pixels where it is drawn.
    const auto reset = session.First("device_reset");
    ASSERT_TRUE(reset) << session.output;
    EXPECT_EQ(reset->Get("ok"), "true");
    const ShotPixels beforeReset = Shot(game, L"before_reset.png");
    const ShotPixels afterReset = Shot(game, L"after_reset.png");
    EXPECT_TRUE(ShotsDiffer(beforeReset, game1, TOP_LEFT));
    EXPECT_FALSE(ShotsDiffer(afterReset, beforeReset, TOP_LEFT));
    EXPECT_FALSE(ShotsDiffer(afterReset, beforeReset, CENTRE));
    EXPECT_FALSE(ShotsDiffer(afterReset, beforeReset, NOTICE));

    // DirectInput: blank records while the menu is shown, real ones once it is hidden.
    const auto keys = session.All("keyboard");
    ASSERT_EQ(keys.size(), 2u) << session.output;
    ExpectBlankRecords(keys[0].Rows("data_records"), 2);
    EXPECT_EQ(keys[0].Get("pressed"), "[]");
    ExpectRealRecords(keys[1].Rows("data_records"), {{48, 128}, {48, 0}});
}

// A game that sets its device states once and relies on them (`--scene cached`: texture with
// anisotropic filtering, pixel shader, its own vertex buffer, blending, culling, a small
// scissor rectangle, a viewport over the lower half): with the menu shown, before and after
// a reset, every state reads back as the game set it, its own frames stay as without the
// module, and the menu is drawn whole, as over the plain scene.
TEST(MenuSession, StateCachingGameKeepsItsStatesAndGetsTheWholeMenu) {
    const std::string script = "wait\nshot hidden.png\nkey F1\nwait 3\nshot shown.png\nreset\nwait\n"
                               "shot after_reset.png\nkey F1\nwait\nshot hidden_again.png\n";
    const auto run = [&](GameFolder& folder, bool cached, bool module) {
        folder.AddProbe(L"TRACKS\\L5RA.BUN");
        std::vector<std::wstring> arguments{
            L"--edition", L"carbon", L"--entry-point", L"supported", L"--state",
            L"frontend",  L"--size", L"640x360",       L"--scene",   cached ? L"cached" : L"plain"};
        if (!module) arguments.push_back(L"--no-module");
        return folder.Run(arguments, script);
    };
    GameFolder plain, cached, cachedWithout;
    const auto plainSession = run(plain, false, true);
    const auto session = run(cached, true, true);
    const auto without = run(cachedWithout, true, false);
    ASSERT_EQ(plainSession.exitCode, 0u) << plainSession.output;
    ASSERT_EQ(session.exitCode, 0u) << session.output;
    ASSERT_EQ(without.exitCode, 0u) << without.output;

    EXPECT_TRUE(session.All("device_state").empty()) << session.output;
    EXPECT_TRUE(without.All("device_state").empty()) << without.output;
    const auto reset = session.First("device_reset");
    ASSERT_TRUE(reset) << session.output;
    EXPECT_EQ(reset->Get("ok"), "true");

    // The game's own frames, before and after the menu's.
    const ShotPixels game = Shot(cachedWithout, L"hidden.png");
    ASSERT_EQ(game.width, WIDTH);
    EXPECT_EQ(Shot(cached, L"hidden.png"), game);
    EXPECT_EQ(Shot(cached, L"hidden_again.png"), Shot(cachedWithout, L"hidden_again.png"));

    // The menu, reaching above the game's viewport, and the fixed notice drawn as over the
    // plain scene (the same background there).
    const ShotPixels reference = Shot(plain, L"shown.png");
    ASSERT_TRUE(ShotsDiffer(reference, game, TOP_LEFT));
    ASSERT_TRUE(ShotsDiffer(reference, game, LEFT_OF_NOTICE));
    for (const wchar_t* name : {L"shown.png", L"after_reset.png"}) {
        const ShotPixels shown = Shot(cached, name);
        EXPECT_FALSE(ShotsDiffer(shown, reference, TOP_LEFT)) << name;
        EXPECT_FALSE(ShotsDiffer(shown, reference, LEFT_OF_NOTICE)) << name;
    }
}

// Another overlay beside the module (overlay double: standin/doubles/d3d9_overlay.cpp), inside
// the module's proxy or outside it. In every frame both are drawn, the menu (shown) and the
// overlay's quad; the overlay finds its own states set and leaves the device as it found it;
// the game, which sets its states once, finds every one as it set it after each Present.
struct OverlayPlace {
    const char* name;
    const char* place;         // what overlay.txt says
    const char* gameHoldsFrom; // the module whose object the game holds
};

void PrintTo(const OverlayPlace& overlay, std::ostream* out) { *out << overlay.name; }

class BesideAnotherOverlay : public testing::TestWithParam<OverlayPlace> {};

TEST_P(BesideAnotherOverlay, BothDrawEveryFrameAndNeitherChangesTheOthersStates) {
    const OverlayPlace& overlay = GetParam();
    GameFolder game;
    game.AddProbe(L"TRACKS\\L5RA.BUN");
    std::filesystem::copy_file(FromHostPath(OVERLAY_DOUBLE_DLL), game.Path() / L"d3d9.dll");
    game.Write(L"overlay.txt", overlay.place);
    const GameFolderDllFirst overlayFirst(L"d3d9");
    const auto session = game.Run({L"--edition", L"carbon", L"--entry-point", L"supported", L"--state",
                                   L"frontend", L"--size", L"640x360", L"--scene", L"cached"},
                                  "wait\nshot hidden.png\nkey F1\nwait\nshot one.png\nshot two.png\n"
                                  "shot three.png\nkey F1\nwait\n");
    ASSERT_EQ(session.exitCode, 0u) << session.output;
    EXPECT_EQ(session.FirstOrEmpty("direct3d").Get("origin"), overlay.gameHoldsFrom) << session.output;
    EXPECT_EQ(session.FirstOrEmpty("device_created").Get("origin"), overlay.gameHoldsFrom);
    EXPECT_TRUE(ProcedureReplaced(session));
    EXPECT_TRUE(session.All("device_state").empty()) << session.output;

    const auto presents = session.All("overlay");
    EXPECT_EQ(presents.size(), std::stoul(session.FirstOrEmpty("exit").Get("frames"))) << session.output;
    for (const auto& present : presents) {
        SCOPED_TRACE(present.Get("present"));
        EXPECT_EQ(present.Get("quad"), "true");
        EXPECT_EQ(present.Get("own_states"), "");
        EXPECT_EQ(present.Get("left_changed"), "");
    }

    constexpr uint32_t MAGENTA = 0xFF00FF;
    const ShotPixels hidden = Shot(game, L"hidden.png");
    ASSERT_EQ(hidden.width, WIDTH);
    EXPECT_EQ(hidden.At(WIDTH - 40, 40), MAGENTA);
    for (const wchar_t* name : {L"one.png", L"two.png", L"three.png"}) {
        SCOPED_TRACE(testing::Message() << name);
        const ShotPixels shown = Shot(game, name);
        ASSERT_EQ(shown.width, WIDTH);
        EXPECT_TRUE(ShotsDiffer(shown, hidden, TOP_LEFT));
        EXPECT_EQ(shown.At(WIDTH - 40, 40), MAGENTA);
    }
}

const OverlayPlace OVERLAY_PLACES[] = {
    {"Inside", "inside", "Vantor.dll"},
    {"Outside", "outside", "d3d9.dll"},
};

INSTANTIATE_TEST_SUITE_P(Overlays, BesideAnotherOverlay, testing::ValuesIn(OVERLAY_PLACES),
                         [](const auto& info) { return std::string(info.param.name); });

// World's window is a Unicode window: its key and character messages reach the menu. With
// forced windowed mode, full-screen requests at creation and at reset get a window, and the
// menu is in its frames.
TEST(MenuSession, WorldUnicodeWindowAndForcedWindowedMode) {
    GameFolder game;
    game.AddProbe(L"gameplay.dll");
    game.WriteIni("Windowed = 1\r\n");
    const auto session = game.Run({L"--edition", L"world", L"--entry-point", L"supported", L"--state",
                                   L"freeroam", L"--size", L"640x360", L"--fullscreen"},
                                  "wait\nshot hidden.png\nkey F1\nwait\nshot shown.png\nreset fullscreen\n"
                                  "key F9\nwait 2\ntype Ab\nkey F9\nwait\n");
    ASSERT_EQ(session.exitCode, 0u) << session.output;
    // The forced window's device discards its frames at Present: read before it, they hold the menu.
    EXPECT_TRUE(ShotsDiffer(Shot(game, L"shown.png"), Shot(game, L"hidden.png"), TOP_LEFT));
    const auto window = session.First("window");
    ASSERT_TRUE(window) << session.output;
    EXPECT_EQ(window->Get("unicode"), "true");
    EXPECT_TRUE(ProcedureReplaced(session));

    for (const char* event : {"device_created", "device_reset"}) {
        const auto device = session.First(event);
        ASSERT_TRUE(device) << event << "\n" << session.output;
        EXPECT_EQ(device->Get("ok"), "true") << event;
        EXPECT_EQ(device->Get("requested_windowed"), "false") << event;
        EXPECT_EQ(device->Get("device_windowed"), "true") << event;
    }

    const std::string positions = game.Read(L"GamePositions.txt").value_or("");
    EXPECT_TRUE(positions.ends_with(" Ab\r\n")) << positions;
}

// The menu's keys pressed for real, in a game that takes its DirectInput keyboard exclusively
// (its window then gets no key messages) and in one that shares it (the window's messages and
// the game's reads both show each key): either way F1 opens the menu once (the game's reads
// are blank while it shows), F8 selects once, F7 teleports once, a name typed is taken once,
// and F1 hides it again.
class KeyboardAccess : public testing::TestWithParam<const wchar_t*> {};

TEST_P(KeyboardAccess, EachMenuKeyActsOncePerPress) {
    GameFolder game;
    game.AddProbe(L"TRACKS\\L5RA.BUN");
    game.Write(L"GamePositions.txt", POSITIONS);
    const auto session =
        game.Run({L"--edition", L"carbon", L"--entry-point", L"supported", L"--state", L"freeroam",
                  L"--keyboard", GetParam()},
                 "wait\nhwkey F1\nwait\nhwkey A\nwait\nhwkey F8\nwait\nhwkey F7\nwait 2\n"
                 "hwkey F9\nwait 2\nhwkey P I T\nwait\nhwkey F9\nwait\nhwkey F1\nwait\nhwkey B\nwait\n");
    ASSERT_EQ(session.exitCode, 0u) << session.output;
    const auto device = session.First("input_device");
    ASSERT_TRUE(device) << session.output;
    EXPECT_EQ(device->Get("access"), GetParam() == std::wstring(L"exclusive") ? "exclusive" : "shared");
    for (const auto& key : session.All("hardware_key"))
        EXPECT_EQ(key.Get("arrived"), "true") << session.output;

    // A while the menu shows: blank; B after it: real.
    std::vector<JsonFields> reads;
    for (const auto& read : session.All("keyboard")) {
        for (const auto& record : read.Rows("data_records")) {
            if (record == std::vector<long long>{0, 0, 0, 0} || record[0] == 48) {
                reads.push_back(read);
                break;
            }
        }
    }
    ASSERT_FALSE(reads.empty()) << session.output;
    EXPECT_EQ(reads.front().Rows("data_records").front(), (std::vector<long long>{0, 0, 0, 0}));
    ExpectRealRecords(reads.back().Rows("data_records"), {{48, 128}, {48, 0}});

    const auto loaded = session.All("hot_position_loaded");
    ASSERT_EQ(loaded.size(), 1u) << session.output;
    EXPECT_EQ(loaded[0].Get("car"), "[200,5,-10]");
    EXPECT_EQ(session.All("hot_position_saved").size(), 1u) << session.output;
    EXPECT_EQ(game.Read(L"GamePositions.txt").value_or(""), std::string(POSITIONS) + "200 5 -10 90 pit\r\n");
}

INSTANTIATE_TEST_SUITE_P(MenuSession, KeyboardAccess, testing::Values(L"exclusive", L"shared"),
                         [](const auto& info) { return info.index == 0 ? "Exclusive" : "Shared"; });

} // namespace
