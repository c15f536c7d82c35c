// The menu's keys from the game window's messages (posted to a real window, as the system
// queues them) and from the reads of a DirectInput keyboard (a double that the test presses):
// each press acts once, whichever source sees it first, and a name is typed from the reads
// when the keyboard is the only source.

#include "input/counting_adapter.h"
#include "input/direct_input8_hook.h"
#include "input/fake_direct_input.h"
#include "input/game_input_lock.h"
#include "input/key_press_arbiter.h"
#include "input/x_input.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr DWORD KEYBOARD = DI8DEVTYPE_KEYBOARD | (DI8DEVTYPEKEYBOARD_PCENH << 8);

struct Key {
    UINT virtualKey;
    BYTE scanCode;
    bool extended;
};
constexpr Key F1{VK_F1, DIK_F1, false};
constexpr Key F7{VK_F7, DIK_F7, false};
constexpr Key F8{VK_F8, DIK_F8, false};
constexpr Key F9{VK_F9, DIK_F9, false};

LPARAM KeyParameter(const Key& key, bool up, bool repeat) {
    LPARAM value = 1 | (LPARAM{key.scanCode} << 16) | (key.extended ? LPARAM{1} << 24 : 0);
    if (repeat || up) value |= LPARAM{1} << 30;
    if (up) value |= LPARAM{1} << 31;
    return value;
}

// The key code DirectInput gives the key.
DWORD CodeOf(const Key& key) { return key.scanCode | (key.extended ? 0x80 : 0); }

class MenuKeyInput : public testing::Test {
  protected:
    // One window for all: a shown window takes Wine two seconds to close.
    static void SetUpTestSuite() { window = std::make_unique<TestWindow>(); }
    static void TearDownTestSuite() { window.reset(); }

    void SetUp() override {
        // The presses of the test before are the process's too: out of every source's reach
        // once they are further back than the sources' stamps can differ.
        Sleep(KeyPressArbiter::TOLERANCE_MS + 100);
        realDirectInput8Create = &FakeDirectInput8Create;
        fakeCreation = {};
        fakeCreation.object = &directInput;
        void* object = nullptr;
        ASSERT_EQ(
            HookedDirectInput8Create(GetModuleHandleW(nullptr), 0x0800, IID_IDirectInput8A, &object, nullptr),
            DI_OK);
        ASSERT_EQ(static_cast<IDirectInput8A*>(object)->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr),
                  DI_OK);
        ASSERT_EQ(keyboard->SetDataFormat(&c_dfDIKeyboard), DI_OK);
    }
    void TearDown() override {
        if (keyboard) keyboard->Release();
        realDirectInput8Create = &DirectInput8Create;
        SetGameInputLocked(false);
    }

    // A press as the window gets it, handled when the window's messages are next pumped (a
    // key that types gets its character from the pump's TranslateMessage).
    void PostDown(const Key& key, bool repeat = false) {
        PostMessageW(window->handle(), WM_KEYDOWN, key.virtualKey, KeyParameter(key, false, repeat));
    }
    void PostUp(const Key& key) {
        PostMessageW(window->handle(), WM_KEYUP, key.virtualKey, KeyParameter(key, true, false));
    }
    void PostPress(const Key& key) {
        PostDown(key);
        PostUp(key);
    }
    // A press that types: its character comes between its down and its up, as the system's
    // input queue has it.
    void WindowType(const Key& key) {
        PostDown(key);
        Pump();
        PostUp(key);
        Pump();
    }
    void Pump() {
        PumpUntil([] { return true; });
    }

    // The keyboard's records of a press, stamped now; the game reads them (or its state).
    void Press(DWORD code) {
        device.time = GetTickCount();
        device.Press(code);
    }
    void Release(DWORD code) {
        device.time = GetTickCount();
        device.Release(code);
    }
    void Tap(DWORD code) {
        Press(code);
        Release(code);
    }
    void ReadRecords() {
        DIDEVICEOBJECTDATA records[16];
        DWORD count = 16;
        EXPECT_TRUE(SUCCEEDED(keyboard->GetDeviceData(sizeof records[0], records, &count, 0)));
    }
    void ReadState() {
        BYTE keys[256];
        EXPECT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
    }

    static inline std::unique_ptr<TestWindow> window;
    TempFolder folder;
    ActiveCountingAdapter adapter{(folder / L"GamePositions.txt").wstring()};
    FakeDevice device{KEYBOARD, false};
    FakeDirectInput directInput{&device, DI_OK};
    IDirectInputDevice8A* keyboard = nullptr;
};

// A game that takes the keyboard exclusively gets no key messages: its reads drive the menu,
// blanked or not, a held key acting once.
TEST_F(MenuKeyInput, AKeyboardAloneDrivesTheMenu) {
    Tap(DIK_F1);
    ReadRecords();
    EXPECT_TRUE(adapter->menuEnabled);
    EXPECT_TRUE(IsGameInputLocked());
    Tap(DIK_F8);
    ReadRecords();
    EXPECT_EQ(adapter->currentIndex, 1);
    // Held over several reads, by records and by state, peeked or not.
    Press(DIK_F8);
    for (int i = 0; i < 3; ++i) {
        DIDEVICEOBJECTDATA records[4];
        DWORD count = 4;
        keyboard->GetDeviceData(sizeof records[0], records, &count, DIGDD_PEEK);
        ReadState();
    }
    ReadRecords();
    Release(DIK_F8);
    ReadRecords();
    EXPECT_EQ(adapter->currentIndex, 2);
    Tap(DIK_F7);
    ReadState(); // the state missed the tap; the records it empties hold it
    EXPECT_EQ(adapter->teleports, 1);
    Tap(DIK_F1);
    ReadRecords();
    EXPECT_FALSE(adapter->menuEnabled);
    EXPECT_FALSE(IsGameInputLocked());
}

// A game that reads its keyboard by state only: each press it catches acts once.
TEST_F(MenuKeyInput, AKeyboardReadByStateActsOncePerPress) {
    Press(DIK_F1);
    device.buffer.clear(); // no buffer: the game never reads one
    for (int i = 0; i < 3; ++i) ReadState();
    Release(DIK_F1);
    ReadState();
    EXPECT_TRUE(adapter->menuEnabled);
    for (int press = 0; press < 2; ++press) {
        Press(DIK_NUMPAD6);
        ReadState();
        ReadState();
        Release(DIK_NUMPAD6);
        ReadState();
    }
    EXPECT_EQ(adapter->currentIndex, 2);
}

// A shared keyboard: the window's messages and the reads both show each press, in either
// order; it acts once. The window's repeats of a held key do nothing.
TEST_F(MenuKeyInput, BothSourcesShowEachPressOnce) {
    PostPress(F1);
    Pump();
    Tap(DIK_F1);
    ReadRecords();
    EXPECT_TRUE(adapter->menuEnabled);

    Tap(CodeOf(F8));
    ReadRecords();
    PostPress(F8);
    Pump();
    EXPECT_EQ(adapter->currentIndex, 1);

    // Held: the reads see it down, the window repeats it.
    Press(CodeOf(F8));
    PostDown(F8);
    for (int i = 0; i < 5; ++i) PostDown(F8, true);
    Pump();
    ReadRecords();
    ReadState();
    Release(CodeOf(F8));
    PostUp(F8);
    Pump();
    ReadRecords();
    EXPECT_EQ(adapter->currentIndex, 2);

    PostPress(F7);
    Tap(CodeOf(F7));
    ReadRecords();
    Pump();
    EXPECT_EQ(adapter->teleports, 1);
    PostPress(F1);
    Pump();
    Tap(DIK_F1);
    ReadRecords();
    EXPECT_FALSE(adapter->menuEnabled);
}

// Without key messages the name is typed from the reads, through the keyboard layout (US
// here); with them, each character is typed once, whichever source sees its key first.
TEST_F(MenuKeyInput, NamesAreTypedOnce) {
    Tap(DIK_F1);
    Tap(DIK_F9);
    ReadRecords();
    ASSERT_TRUE(adapter->nameEntryActive);
    Press(DIK_LSHIFT);
    Tap(DIK_P);
    Release(DIK_LSHIFT);
    for (const DWORD code : {DIK_I, DIK_T, DIK_SPACE, DIK_X, DIK_BACK, DIK_2}) Tap(code);
    ReadRecords();
    EXPECT_EQ(adapter->nameBuffer, "Pit 2");

    // The window's characters too: the keyboard's read first, then the messages; and the
    // other way round.
    constexpr Key A{'A', DIK_A, false}, B{'B', DIK_B, false}, C{'C', DIK_C, false};
    Tap(DIK_A);
    ReadRecords();
    WindowType(A);
    WindowType(B);
    Tap(DIK_B);
    ReadRecords();
    EXPECT_EQ(adapter->nameBuffer, "Pit 2ab");
    // A held key's repeated characters type, as in any text field.
    PostDown(C);
    Pump();
    PostDown(C, true);
    Pump();
    Tap(DIK_C);
    ReadRecords();
    EXPECT_EQ(adapter->nameBuffer, "Pit 2abcc");
    // A game that does not translate its key messages gets no character messages: the reads
    // type for it.
    constexpr Key D{'D', DIK_D, false};
    PostPress(D);
    MSG untranslated;
    while (PeekMessageW(&untranslated, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&untranslated);
    Tap(DIK_D);
    ReadRecords();
    EXPECT_EQ(adapter->nameBuffer, "Pit 2abccd");
}

} // namespace
