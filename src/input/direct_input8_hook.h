#pragma once

#include <dinput.h>

// The replacement of the process's DirectInput8Create: the game gets proxies whose keyboard
// and mouse data read as blank while the menu is shown.

using DirectInput8CreateFunction = HRESULT(WINAPI*)(HINSTANCE, DWORD, REFIID, LPVOID*, LPUNKNOWN);

// The system's DirectInput8Create: the imported address until the hook is attached, then the
// hooking engine's trampoline to it, and the imported address again after the detach.
extern DirectInput8CreateFunction realDirectInput8Create;

// Creates the real object as version 8.0, whatever version the game names, and hands the game
// a CProxyDirectInput8A for it. The proxy holds one reference more than the game, so the
// object and its proxy stay for the rest of the process. A failure, or a success without an
// object, reaches the game as the real function left it.
HRESULT WINAPI HookedDirectInput8Create(HINSTANCE instance, DWORD version, REFIID interfaceId, LPVOID* object,
                                        LPUNKNOWN outer);

// Run inside the hooking engine's attach and detach transactions. A hook that cannot be
// attached leaves the game's input as it is, which needs no report: both return true.
bool AttachDirectInput8Hook();
bool DetachDirectInput8Hook();
