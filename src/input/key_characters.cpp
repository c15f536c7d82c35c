#include "input/key_characters.h"

#include <windows.h>

#include <dinput.h>

namespace {

constexpr char BACKSPACE = 0x08;
constexpr char TAB = 0x09;

// The keypad's digits, typed only with Num Lock on and no Shift (which turns them back into
// the editing keys).
char KeypadDigit(uint8_t key) {
    switch (key) {
    case DIK_NUMPAD0:
        return '0';
    case DIK_NUMPAD1:
        return '1';
    case DIK_NUMPAD2:
        return '2';
    case DIK_NUMPAD3:
        return '3';
    case DIK_NUMPAD4:
        return '4';
    case DIK_NUMPAD5:
        return '5';
    case DIK_NUMPAD6:
        return '6';
    case DIK_NUMPAD7:
        return '7';
    case DIK_NUMPAD8:
        return '8';
    case DIK_NUMPAD9:
        return '9';
    default:
        return 0;
    }
}

// The keypad's operators type whatever Num Lock says.
char KeypadOperator(uint8_t key) {
    switch (key) {
    case DIK_MULTIPLY:
        return '*';
    case DIK_SUBTRACT:
        return '-';
    case DIK_ADD:
        return '+';
    case DIK_DIVIDE:
        return '/';
    default:
        return 0;
    }
}

bool Toggled(int virtualKey) { return (GetKeyState(virtualKey) & 1) != 0; }

// The printable character the layout puts on a virtual key with a shift state (1 Shift,
// 2 Ctrl, 4 Alt), found by asking the layout where each printable character is.
char LayoutCharacter(HKL layout, UINT virtualKey, int shiftState) {
    for (int c = 0x20; c <= 0x7E; ++c) {
        const SHORT place = VkKeyScanExA(static_cast<CHAR>(c), layout);
        if (place != -1 && LOBYTE(place) == virtualKey && (HIBYTE(place) & 7) == shiftState)
            return static_cast<char>(c);
    }
    return 0;
}

} // namespace

char TypedCharacter(uint8_t key, KeyModifiers modifiers) {
    const bool plain = !modifiers.control && !modifiers.alt;
    if (key == DIK_BACK) return plain ? BACKSPACE : 0;
    if (key == DIK_TAB) return plain && !modifiers.shift ? TAB : 0;
    if (const char digit = KeypadDigit(key))
        return plain && !modifiers.shift && Toggled(VK_NUMLOCK) ? digit : 0;
    const HKL layout = GetKeyboardLayout(0);
    if (key == DIK_DECIMAL) {
        if (!plain || modifiers.shift || !Toggled(VK_NUMLOCK)) return 0;
        const UINT c = MapVirtualKeyExW(VK_DECIMAL, MAPVK_VK_TO_CHAR, layout);
        return c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : 0;
    }
    if (const char symbol = KeypadOperator(key)) return plain ? symbol : 0;
    // The other extended keys type nothing.
    if (key >= 0x80) return 0;
    const UINT virtualKey = MapVirtualKeyExW(key, MAPVK_VSC_TO_VK_EX, layout);
    if (virtualKey == 0) return 0;
    int shiftState = (modifiers.shift ? 1 : 0) | (modifiers.control ? 2 : 0) | (modifiers.alt ? 4 : 0);
    // Ctrl or Alt alone type nothing; both together are AltGr.
    if (shiftState & 6 && (shiftState & 6) != 6) return 0;
    if (virtualKey >= 'A' && virtualKey <= 'Z' && Toggled(VK_CAPITAL)) shiftState ^= 1;
    return LayoutCharacter(layout, virtualKey, shiftState);
}
