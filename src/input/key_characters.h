#pragma once

#include <cstdint>

// The modifier keys held with a key, as a DirectInput keyboard shows them.
struct KeyModifiers {
    bool shift = false;
    bool control = false;
    bool alt = false;
};

// The character that a key (a DirectInput key code) types with `modifiers` in the keyboard
// layout of the calling thread, for a position's name: printable ASCII, backspace (0x08) or tab
// (0x09); 0 for a key or combination that types none of them. Caps Lock and Num Lock count as
// the system has them. Asks the layout only (no keyboard state changes, so a dead key does not
// swallow the game's next character).
char TypedCharacter(uint8_t key, KeyModifiers modifiers);
