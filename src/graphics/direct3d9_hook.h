#pragma once

#include "config/settings.h"

#include <windows.h>

#include <d3d9.h>

// The replacement of d3d9.dll's Direct3DCreate9: the game receives a Direct3D9APIWrapper in
// place of the real object.

using Direct3DCreate9Function = IDirect3D9*(WINAPI*)(UINT);

// The real Direct3DCreate9 (the hooking engine's trampoline to it while attached); none
// before AttachDirect3D9Hook found it.
extern Direct3DCreate9Function realDirect3DCreate9;

// Calls the real Direct3DCreate9 and wraps its object; no object stays none.
IDirect3D9* WINAPI HookedDirect3DCreate9(UINT sdkVersion);

// Run inside the start-up and shutdown hook transactions. The attach keeps `settings` for
// every proxy (it outlives them) and reports its failures in an error box itself; the detach
// undoes only an attach that was requested. Both return the hooking engine's status.
LONG AttachDirect3D9Hook(const Settings* settings);
LONG DetachDirect3D9Hook();
