#pragma once

#include <windows.h>

// The window procedure that the device creation installs on the game's focus window: menu
// keys reach the game adapter, and every message then goes on to the window's previous
// procedure unchanged.
LRESULT CALLBACK OverlayWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Installs OverlayWindowProc on `window` with SetWindowLongW (a Unicode window) or
// SetWindowLongA, remembering the window's previous procedure. A window that has it already
// keeps the one installation, so it never becomes its own predecessor, unless the procedure
// it replaced has been put back: then it is installed again. Returns false, with
// `lastError` set, when the window refused it.
bool InstallOverlayWindowProc(HWND window, bool unicodeWindow, DWORD& lastError) noexcept;
