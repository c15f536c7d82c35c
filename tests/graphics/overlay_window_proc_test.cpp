// The overlay window procedure as device creation installs it on the game's focus window,
// over Wine's real user32 and d3d9.
#include "base/startup_error.h"
#include "config/settings.h"
#include "games/message_box_watcher.h"
#include "graphics/d3d9_test_support.h"
#include "graphics/direct3d9_api_wrapper.h"
#include "graphics/overlay_window_proc.h"
#include "input/game_input_lock.h"
#include "support/temp_folder.h"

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

// A key message's lParam as the system makes it: repeat count 1, the scan code, the
// extended-key flag, and on repeats the previous-state bit.
LPARAM KeyDown(UINT scanCode, bool extended, bool repeat = false) {
    return 1 | LPARAM(scanCode) << 16 | (extended ? LPARAM{1} << 24 : 0) | (repeat ? LPARAM{1} << 30 : 0);
}

constexpr char FOUR_POSITIONS[] = "1 1 1 1 One\r\n2 2 2 2 Two\r\n3 3 3 3 Three\r\n4 4 4 4 Four\r\n";

// The menu over the module's window procedure, with a positions list of four entries on disk.
class MenuKeyMessages : public OverlayWindow {
  protected:
    void SetUp() override {
        OverlayWindow::SetUp();
        WriteBytes(list, FOUR_POSITIONS);
        auto owned = std::make_unique<TestAdapter>();
        menu = owned.get();
        menu->positionsFilePath = list.wstring();
        menu->ReloadPositions();
        adapter = std::make_unique<ActiveAdapter>(std::move(owned));
        window = std::make_unique<TestWindow>();
        device = CreateDevice(*window);
    }
    void TearDown() override {
        device.Reset();
        window.reset();
        adapter.reset();
        SetGameInputLocked(false);
        OverlayWindow::TearDown();
    }

    void Send(UINT message, WPARAM virtualKey, LPARAM lParam) const {
        SendMessageA(window->handle(), message, virtualKey, lParam);
    }
    void Press(WPARAM virtualKey, UINT scanCode, bool extended) const {
        Send(WM_KEYDOWN, virtualKey, KeyDown(scanCode, extended));
        Send(WM_KEYUP, virtualKey, KeyDown(scanCode, extended, true) | LPARAM{1} << 31);
    }

    TempFolder folder;
    std::filesystem::path list = folder / L"GamePositions.txt";
    TestAdapter* menu = nullptr;
    std::unique_ptr<ActiveAdapter> adapter;
    std::unique_ptr<TestWindow> window;
    ComPtr<IDirect3DDevice9> device;
};

// Windows repeats the key-down of a held key: a held DELETE deletes one entry (and saves the
// list once), a held F1 shows the menu once, a held F8 steps once.
TEST_F(MenuKeyMessages, AHeldKeyActsOnce) {
    Send(WM_KEYDOWN, VK_F1, KeyDown(0x3B, false));
    for (int i = 0; i < 5; ++i) Send(WM_KEYDOWN, VK_F1, KeyDown(0x3B, false, true));
    EXPECT_TRUE(menu->IsMenuEnabled());
    EXPECT_TRUE(IsGameInputLocked());
    Send(WM_KEYDOWN, VK_F8, KeyDown(0x42, false));
    for (int i = 0; i < 5; ++i) Send(WM_KEYDOWN, VK_F8, KeyDown(0x42, false, true));
    EXPECT_EQ(menu->currentIndex, 1);

    Send(WM_KEYDOWN, VK_DELETE, KeyDown(0x53, true));
    for (int i = 0; i < 30; ++i) Send(WM_KEYDOWN, VK_DELETE, KeyDown(0x53, true, true));
    Send(WM_KEYUP, VK_DELETE, KeyDown(0x53, true, true) | LPARAM{1} << 31);
    EXPECT_EQ(menu->positions.size(), 3u);
    EXPECT_EQ(ReadBytes(list), "1 1 1 1 One\r\n3 3 3 3 Three\r\n4 4 4 4 Four\r\n");
    // Pressed again, it deletes again.
    Press(VK_DELETE, 0x53, true);
    EXPECT_EQ(menu->positions.size(), 2u);
}

// The keypad's keys are told from the editing block's and the arrows by the extended-key flag:
// with Num Lock off they come as INSERT, the arrows, CLEAR and DELETE without it, and do what
// NUM 0, 4, 5 and 6 do (the keypad's DEL is none of the menu's keys). NUM LOCK carries the flag.
TEST_F(MenuKeyMessages, TheKeypadWorksWhateverNumLockSays) {
    Press(VK_NUMLOCK, 0x45, true);
    ASSERT_TRUE(menu->IsMenuEnabled());
    // A fifth entry only a reload brings in.
    WriteBytes(list, std::string(FOUR_POSITIONS) + "5 5 5 5 Five\r\n");
    const struct {
        const char* name;
        WPARAM virtualKey;
        UINT scanCode;
        bool extended;
        int index; // the selection after the key
        size_t entries;
        int teleports;
    } keys[] = {
        {"NUM 0, Num Lock off: reload", VK_INSERT, 0x52, false, 0, 5, 0},
        {"NUM 6, Num Lock off: next", VK_RIGHT, 0x4D, false, 1, 5, 0},
        {"NUM 6, Num Lock on: next", VK_NUMPAD6, 0x4D, false, 2, 5, 0},
        {"the right arrow: nothing", VK_RIGHT, 0x4D, true, 2, 5, 0},
        {"NUM 4, Num Lock off: previous", VK_LEFT, 0x4B, false, 1, 5, 0},
        {"the left arrow: nothing", VK_LEFT, 0x4B, true, 1, 5, 0},
        {"NUM 5, Num Lock off: teleport", VK_CLEAR, 0x4C, false, 1, 5, 1},
        {"NUM 5, Num Lock on: teleport", VK_NUMPAD5, 0x4C, false, 1, 5, 2},
        {"the keypad's DEL: nothing", VK_DELETE, 0x53, false, 1, 5, 2},
        {"DELETE: delete", VK_DELETE, 0x53, true, 1, 4, 2},
    };
    for (const auto& key : keys) {
        SCOPED_TRACE(key.name);
        Press(key.virtualKey, key.scanCode, key.extended);
        EXPECT_EQ(menu->currentIndex, key.index);
        EXPECT_EQ(menu->positions.size(), key.entries);
        EXPECT_EQ(menu->teleports, key.teleports);
        EXPECT_FALSE(menu->nameEntryActive);
    }
    // The INSERT key still starts naming, and a keypad 0 while naming types its digit only.
    Press(VK_INSERT, 0x52, true);
    EXPECT_TRUE(menu->nameEntryActive);
    Press(VK_INSERT, 0x52, false);
    EXPECT_TRUE(menu->nameEntryActive);
    Press(VK_INSERT, 0x52, true);
    EXPECT_FALSE(menu->nameEntryActive);
    EXPECT_EQ(menu->positions.size(), 5u);
}

} // namespace
