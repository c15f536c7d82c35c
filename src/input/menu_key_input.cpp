#include "input/menu_key_input.h"

#include "base/no_throw.h"
#include "base/slim_lock.h"
#include "games/module_state.h"
#include "input/key_characters.h"
#include "input/key_press_arbiter.h"

#include <dinput.h>

#include <mutex>

namespace {

constexpr unsigned WINDOW_SOURCE = 0;
constexpr LPARAM REPEAT_BIT = LPARAM{1} << 30;
constexpr LPARAM EXTENDED_BIT = LPARAM{1} << 24;
// A message time from a minute before it was handled is not the key's.
constexpr DWORD MESSAGE_AGE_LIMIT_MS = 60000;

struct MenuKey {
    uint8_t key;
    uint16_t virtualKey; // the key the adapter's bindings know it by
};

// The menu's keys by scan code. The keypad's are not the editing block's INSERT and DELETE,
// nor the arrows, though with Num Lock off Windows gives them those keys' virtual keys.
constexpr MenuKey MENU_KEYS[] = {
    {DIK_F1, VK_F1},   {DIK_NUMLOCK, VK_NUMLOCK}, {DIK_F5, VK_F5}, {DIK_NUMPAD0, VK_NUMPAD0},
    {DIK_F6, VK_F6},   {DIK_NUMPAD4, VK_NUMPAD4}, {DIK_F7, VK_F7}, {DIK_NUMPAD5, VK_NUMPAD5},
    {DIK_F8, VK_F8},   {DIK_NUMPAD6, VK_NUMPAD6}, {DIK_F9, VK_F9}, {DIK_INSERT, VK_INSERT},
    {DIK_F10, VK_F10}, {DIK_DELETE, VK_DELETE},
};

uint16_t MenuVirtualKey(uint8_t key) {
    for (const MenuKey& menuKey : MENU_KEYS)
        if (menuKey.key == key) return menuKey.virtualKey;
    return 0;
}

// The key of a key message: its scan code, with 0x80 for the extended keys. Num Lock and Pause
// share a scan code and carry the flag the other way round. A message a program made up
// without a scan code names its key by the virtual key alone.
uint8_t KeyOfMessage(WPARAM wParam, LPARAM lParam) {
    const auto virtualKey = static_cast<uint16_t>(wParam);
    if (virtualKey == VK_NUMLOCK) return DIK_NUMLOCK;
    if (virtualKey == VK_PAUSE) return DIK_PAUSE;
    const auto scanCode = static_cast<uint8_t>(lParam >> 16);
    if (scanCode != 0) return static_cast<uint8_t>((scanCode & 0x7F) | (lParam & EXTENDED_BIT ? 0x80 : 0));
    for (const MenuKey& menuKey : MENU_KEYS)
        if (menuKey.virtualKey == virtualKey) return menuKey.key;
    return static_cast<uint8_t>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC) & 0x7F);
}

KeyEventTime MessageTime() {
    const DWORD now = GetTickCount();
    DWORD time = static_cast<DWORD>(GetMessageTime());
    // A message sent rather than posted keeps the time of the last one posted.
    if (static_cast<int32_t>(now - time) < 0 || now - time > MESSAGE_AGE_LIMIT_MS) time = now;
    return {time, time};
}

KeyModifiers ModifiersOf(const KeyboardKeyView& view) {
    return {view.KeyDown(DIK_LSHIFT) || view.KeyDown(DIK_RSHIFT),
            view.KeyDown(DIK_LCONTROL) || view.KeyDown(DIK_RCONTROL),
            view.KeyDown(DIK_LMENU) || view.KeyDown(DIK_RMENU)};
}

// Everything below is held under `inputLock`.
SlimLock inputLock;
KeyPressArbiter arbiter;
// The keyboard sources' numbers in use, one bit each.
uint32_t keyboardSources = 0;
// The press of the window's last key-down, whose characters its WM_CHAR messages bring
// (unless a keyboard's read typed it first), and whether that key-down was a repeat, whose
// characters always type.
uint8_t windowKey = 0;
uint32_t windowPress = 0;
bool windowRepeat = false;

void Act(IGameProcessor& adapter, uint8_t key) {
    if (const uint16_t virtualKey = MenuVirtualKey(key)) adapter.OnKeyDown(virtualKey);
}

} // namespace

void TakeWindowKeyMessage(UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    RunWithoutThrowing([&] {
        if (!activeGameProcessor) return;
        IGameProcessor& adapter = *activeGameProcessor;
        std::lock_guard lock(inputLock);
        if (message == WM_CHAR) {
            // A character without a key-down (a program's, an input method's) types as it is.
            if (windowPress != 0 && !windowRepeat) {
                const unsigned typist = arbiter.Typist(windowKey, windowPress);
                if (typist == KeyPressArbiter::NO_TYPIST) {
                    arbiter.SetTypist(windowKey, windowPress, WINDOW_SOURCE);
                } else if (typist != WINDOW_SOURCE && typist != KeyPressArbiter::UNKNOWN_TYPIST) {
                    return;
                }
            }
            adapter.OnChar(static_cast<uint32_t>(wParam));
        } else if (message == WM_KEYUP) {
            if (const uint8_t key = KeyOfMessage(wParam, lParam))
                arbiter.Up(key, WINDOW_SOURCE, MessageTime());
        } else if (message == WM_KEYDOWN) {
            // A held key repeats: its press has acted already.
            windowRepeat = (lParam & REPEAT_BIT) != 0;
            if (windowRepeat) return;
            windowKey = KeyOfMessage(wParam, lParam);
            windowPress = 0;
            if (windowKey == 0) return;
            const KeyPressArbiter::Verdict verdict = arbiter.Down(windowKey, WINDOW_SOURCE, MessageTime());
            windowPress = verdict.press;
            if (verdict.fresh) Act(adapter, windowKey);
        }
    });
}

unsigned OpenKeyboardSource() noexcept {
    std::lock_guard lock(inputLock);
    for (unsigned source = WINDOW_SOURCE + 1; source < KeyPressArbiter::MAX_SOURCES; ++source) {
        if (keyboardSources & (1u << source)) continue;
        keyboardSources |= 1u << source;
        // Only the presses from now on are this keyboard's to report.
        arbiter.ForgetSource(source);
        return source;
    }
    return 0;
}

void CloseKeyboardSource(unsigned source) noexcept {
    if (source == WINDOW_SOURCE || source >= KeyPressArbiter::MAX_SOURCES) return;
    std::lock_guard lock(inputLock);
    keyboardSources &= ~(1u << source);
}

void TakeKeyboardChange(unsigned source, const KeyChange& change, const KeyboardKeyView& view) noexcept {
    if (source == WINDOW_SOURCE) return;
    RunWithoutThrowing([&] {
        if (!activeGameProcessor) return;
        IGameProcessor& adapter = *activeGameProcessor;
        std::lock_guard lock(inputLock);
        if (!change.down) {
            arbiter.Up(change.key, source, change.time);
            return;
        }
        const KeyPressArbiter::Verdict verdict = arbiter.Down(change.key, source, change.time);
        if (verdict.fresh) Act(adapter, change.key);
        // Without a character message for the press (an exclusive keyboard, a game that does not
        // translate its key messages), the name is typed from the reads.
        if (!adapter.nameEntryActive ||
            arbiter.Typist(change.key, verdict.press) != KeyPressArbiter::NO_TYPIST)
            return;
        if (const char typed = TypedCharacter(change.key, ModifiersOf(view))) {
            arbiter.SetTypist(change.key, verdict.press, source);
            adapter.OnChar(static_cast<unsigned char>(typed));
        }
    });
}
