#pragma once

#include <optional>
#include <string_view>

// A key the script can press: its virtual-key code and the character it types, if any.
struct ScriptKey {
    unsigned virtualKey = 0;
    char character = 0; // 0: the key types nothing
};

// Names: F1..F24, NUMPAD0..NUMPAD9, INSERT, DELETE, NUMLOCK, RETURN, ESCAPE, BACK, SPACE, TAB,
// LEFT, RIGHT, UP, DOWN, HOME, END, PRIOR, NEXT, ADD, SUBTRACT, MULTIPLY, DIVIDE, a single
// letter or digit, or a virtual-key code written as 0x.. or decimal.
std::optional<ScriptKey> FindScriptKey(std::string_view name);

// The key that types a character (letters, digits, space and a few punctuation marks).
std::optional<ScriptKey> KeyForCharacter(char character);

// Whether the system flags the key as an extended one (bit 24 of a key message's lParam): the
// editing block's INSERT, DELETE, HOME, END, PRIOR and NEXT, the arrows, NUM LOCK, the keypad's
// DIVIDE, the right-hand CTRL and ALT, the Windows and menu keys. The keypad's other keys, also
// with Num Lock off, are not.
bool IsExtendedKey(unsigned virtualKey);
