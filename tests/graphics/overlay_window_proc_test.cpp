// The overlay window procedure as device creation installs it on the game's focus window,
// over Wine's real user32 and d3d9.
#include "base/startup_error.h"
#include "config/settings.h"
#include "games/message_box_watcher.h"
#include "graphics/d3d9_test_support.h"
#include "graphics/direct3d9_api_wrapper.h"
#include "graphics/overlay_window_proc.h"
#include "input/game_input_lock.h"

#include <gtest/gtest.h>

namespace {

using Edition = ActiveAdapter::Edition;
using CharacterSet = TestWindow::CharacterSet;

class OverlayWindow : public testing::Test {
  protected:
    void SetUp() override {
        IDirect3D9* real = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(real, nullptr);
        direct3D = Adopt<IDirect3D9>(new Direct3D9APIWrapper(real, &settings));
    }

    // A device as the game creates it: the focus window also presents.
    ComPtr<IDirect3DDevice9> CreateDevice(HWND focusWindow, HWND deviceWindow) {
        D3DPRESENT_PARAMETERS parameters = WindowedParameters(deviceWindow);
        ComPtr<IDirect3DDevice9> device;
        EXPECT_EQ(direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, focusWindow,
                                         D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, &device),
                  D3D_OK);
        EXPECT_TRUE(IsProxy(device.Get()));
        return device;
    }
    ComPtr<IDirect3DDevice9> CreateDevice(const TestWindow& window) {
        return CreateDevice(window.handle(), window.handle());
    }

    static WNDPROC Procedure(HWND window) {
        return reinterpret_cast<WNDPROC>(IsWindowUnicode(window) ? GetWindowLongPtrW(window, GWLP_WNDPROC)
                                                                 : GetWindowLongPtrA(window, GWLP_WNDPROC));
    }

    // An error box fails the test that does not expect one; it is answered, so none hangs.
    void TearDown() override {
        direct3D.Reset();
        EXPECT_EQ(box.Seen(), boxExpected);
    }

    MessageBoxWatcher box{MODULE_CAPTION, IDOK};
    bool boxExpected = false;
    Settings settings;
    ComPtr<IDirect3D9> direct3D;
};

// World's window is a Unicode window and gets SetWindowLongW; the other editions' windows
// are ANSI windows and get SetWindowLongA. Either way every message reaches the window's own
// procedure and its answer comes back; World's text arrives as it was sent.
TEST_F(OverlayWindow, InstalledAsUnicodeProcedureOnlyForWorld) {
    struct Case {
        CharacterSet window;
        Edition edition;
    };
    for (const Case& test :
         {Case{CharacterSet::Unicode, Edition::World}, Case{CharacterSet::Ansi, Edition::Carbon},
          Case{CharacterSet::Unicode, Edition::Carbon}}) {
        const bool world = test.edition == Edition::World;
        SCOPED_TRACE(world ? "World" : "Carbon");
        ActiveAdapter adapter(test.edition);
        TestWindow window(test.window);
        ComPtr<IDirect3DDevice9> device = CreateDevice(window);
        EXPECT_EQ(Procedure(window.handle()), &OverlayWindowProc);
        EXPECT_EQ(IsWindowUnicode(window.handle()) != FALSE, world);
        EXPECT_EQ(window.SendApp(3, 4), TestWindow::APP_ANSWER);
        EXPECT_EQ(window.received().count, 1);
        EXPECT_EQ(window.received().wParam, 3u);
        EXPECT_EQ(window.received().lParam, 4);
        if (world) {
            SendMessageW(window.handle(), WM_CHAR, 0x0416, 1); // outside the ANSI code page here
            EXPECT_EQ(window.received().message, static_cast<UINT>(WM_CHAR));
            EXPECT_EQ(window.received().wParam, 0x0416u);
        }
    }
}

TEST_F(OverlayWindow, WithoutAnEditionTheWindowKeepsItsProcedure) {
    ActiveAdapter adapter(Edition::None);
    TestWindow window;
    ComPtr<IDirect3DDevice9> device = CreateDevice(window);
    EXPECT_EQ(Procedure(window.handle()), window.ownProcedure());
}

// A procedure another mod chains over the module's, forwarding every message to it.
WNDPROC chainedOver = nullptr;
LRESULT CALLBACK ChainedProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcA(chainedOver, window, message, wParam, lParam);
}

// Between two devices on one window the game (or another mod) may leave the procedure alone,
// put its own procedure back, or chain one over the module's. The second device puts the
// module's procedure back only where it was taken out: it never becomes its own predecessor
// nor a predecessor of what forwards to it (each message would call itself until the stack ran
// out), and the keys reach the menu again after the game restored its procedure.
TEST_F(OverlayWindow, SecondDeviceOnTheSameWindowKeepsOneInstallation) {
    enum class Between { Nothing, GameRestoresItsProcedure, ModChainsOver };
    for (const Between between :
         {Between::Nothing, Between::GameRestoresItsProcedure, Between::ModChainsOver}) {
        SCOPED_TRACE(static_cast<int>(between));
        auto owned = std::make_unique<TestAdapter>();
        TestAdapter& menu = *owned;
        ActiveAdapter adapter(std::move(owned));
        TestWindow window;
        ComPtr<IDirect3DDevice9> first = CreateDevice(window);
        WNDPROC expected = &OverlayWindowProc;
        if (between == Between::GameRestoresItsProcedure) {
            SetWindowLongA(window.handle(), GWL_WNDPROC, reinterpret_cast<LONG>(window.ownProcedure()));
        } else if (between == Between::ModChainsOver) {
            chainedOver = reinterpret_cast<WNDPROC>(
                SetWindowLongA(window.handle(), GWL_WNDPROC, reinterpret_cast<LONG>(&ChainedProcedure)));
            expected = &ChainedProcedure;
        }
        ComPtr<IDirect3DDevice9> second = CreateDevice(window);
        EXPECT_EQ(Procedure(window.handle()), expected);
        EXPECT_EQ(window.SendApp(5, 6), TestWindow::APP_ANSWER);
        EXPECT_EQ(window.received().count, 1);
        SendMessageA(window.handle(), WM_KEYDOWN, VK_F1, 0);
        EXPECT_TRUE(menu.IsMenuEnabled());
        SendMessageA(window.handle(), WM_KEYDOWN, VK_F1, 0); // hidden again: the lock is process-wide
    }
}

// Messages of each window go on to that window's own procedure, not to the one installed last.
TEST_F(OverlayWindow, EachWindowKeepsItsOwnPredecessor) {
    ActiveAdapter adapter(Edition::Carbon);
    TestWindow ansi(CharacterSet::Ansi), unicode(CharacterSet::Unicode);
    ComPtr<IDirect3DDevice9> first = CreateDevice(ansi);
    ComPtr<IDirect3DDevice9> second = CreateDevice(unicode);
    EXPECT_EQ(ansi.SendApp(1, 0), TestWindow::APP_ANSWER);
    EXPECT_EQ(unicode.SendApp(2, 0), TestWindow::APP_ANSWER);
    EXPECT_EQ(ansi.received().count, 1);
    EXPECT_FALSE(ansi.received().byUnicodeProcedure);
    EXPECT_EQ(unicode.received().count, 1);
    EXPECT_TRUE(unicode.received().byUnicodeProcedure);
}

// Without a focus window there is nothing to install on: the box shows the window's error
// code, and the game still gets its device (the device window presents).
TEST_F(OverlayWindow, FailedInstallationIsReportedAndTheDeviceStillCreated) {
    boxExpected = true;
    ActiveAdapter adapter(Edition::Carbon);
    TestWindow window;
    ComPtr<IDirect3DDevice9> device = CreateDevice(nullptr, window.handle());
    EXPECT_EQ(box.Text(), L"Failed to initialize the Vantor module: 0x578");
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
}

// Key-downs (by the low 16 bits of wParam) and characters reach the menu, and then the
// game's own procedure; system key-downs and key-ups reach only the game.
TEST_F(OverlayWindow, KeyMessagesReachTheMenuAndThenTheGame) {
    for (const CharacterSet characterSet : {CharacterSet::Ansi, CharacterSet::Unicode}) {
        SCOPED_TRACE(characterSet == CharacterSet::Ansi ? "ANSI" : "Unicode");
        auto owned = std::make_unique<TestAdapter>();
        TestAdapter& menu = *owned;
        ActiveAdapter adapter(std::move(owned));
        TestWindow window(characterSet);
        ComPtr<IDirect3DDevice9> device = CreateDevice(window);
        const auto send = [&](UINT message, WPARAM wParam) {
            IsWindowUnicode(window.handle()) ? SendMessageW(window.handle(), message, wParam, 0)
                                             : SendMessageA(window.handle(), message, wParam, 0);
        };

        send(WM_KEYDOWN, 0x10000 | VK_F1);
        EXPECT_TRUE(menu.IsMenuEnabled());
        EXPECT_TRUE(IsGameInputLocked());
        send(WM_SYSKEYDOWN, VK_F9);
        send(WM_KEYUP, VK_F9);
        EXPECT_FALSE(menu.nameEntryActive);
        send(WM_KEYDOWN, VK_INSERT);
        EXPECT_TRUE(menu.nameEntryActive);
        for (const char c : std::string("Pit lane")) send(WM_CHAR, static_cast<WPARAM>(c));
        EXPECT_EQ(menu.nameBuffer, "Pit lane");
        EXPECT_EQ(window.received().count, 8);
        EXPECT_EQ(window.received().wParam, static_cast<WPARAM>('e'));

        send(WM_KEYDOWN, VK_NUMLOCK);
        EXPECT_FALSE(menu.IsMenuEnabled());
        EXPECT_FALSE(IsGameInputLocked());
    }
}

} // namespace
