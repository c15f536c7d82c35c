#pragma once

#include "input/keyboard_key_view.h"

#include <windows.h>

// The menu's key presses and the name being typed, from the game window's key messages and
// from the DirectInput keyboards the game reads (a game that takes the keyboard exclusively
// gets no key messages). Each press acts once, for whichever source reports it first, and a
// held key acts once: the window's repeats do nothing (their characters still type). Keys are
// told apart by their scan codes, as DirectInput does, so the keypad's keys are themselves
// whatever Num Lock says. The actions and the typing run one at a time, under one lock, on the
// thread that reported the press (the window's, or the one that reads a keyboard), and reach
// the edition adapter, if there is one. Nothing under that lock waits for another thread,
// sends or pumps window messages, or reads a device, so no game thread can wait on it for
// long or for ever.

// WM_KEYDOWN, WM_KEYUP and WM_CHAR of the game window, on the window's thread; other messages
// are ignored.
void TakeWindowKeyMessage(UINT message, WPARAM wParam, LPARAM lParam) noexcept;

// A DirectInput keyboard as a source of presses, under a number of its own while it exists
// (0, no source, when too many exist at once).
unsigned OpenKeyboardSource() noexcept;
void CloseKeyboardSource(unsigned source) noexcept;
// A key change that a read of the keyboard showed; `view` holds the modifiers held with it.
void TakeKeyboardChange(unsigned source, const KeyChange& change, const KeyboardKeyView& view) noexcept;
