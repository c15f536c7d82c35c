#pragma once

#include "config/settings.h"

#include <windows.h>

#include <d3d9.h>

// The replacements of d3d9.dll's Direct3DCreate9 and Direct3DCreate9Ex: the game receives a
// Direct3D proxy in place of the real object.

using Direct3DCreate9Function = IDirect3D9*(WINAPI*)(UINT);
using Direct3DCreate9ExFunction = HRESULT(WINAPI*)(UINT, IDirect3D9Ex**);

// The real functions (the hooking engine's trampolines to them while attached); none before
// AttachDirect3D9Hook found them. A d3d9.dll before Windows Vista has no Direct3DCreate9Ex.
extern Direct3DCreate9Function realDirect3DCreate9;
extern Direct3DCreate9ExFunction realDirect3DCreate9Ex;

// Call the real function and wrap its object; no object stays none (with its result).
IDirect3D9* WINAPI HookedDirect3DCreate9(UINT sdkVersion);
HRESULT WINAPI HookedDirect3DCreate9Ex(UINT sdkVersion, IDirect3D9Ex** direct3D);

// The hooking engine's status of each attach; ERROR_PROC_NOT_FOUND for Direct3DCreate9Ex
// when d3d9.dll has none (nothing to attach, and nothing refused).
struct Direct3D9HookResults {
    LONG create9 = NO_ERROR;
    LONG create9Ex = NO_ERROR;
};

// Run inside the start-up and shutdown hook transactions. The attach keeps `settings` for
// every proxy (it outlives them) and reports its failures in an error box itself; the detach
// undoes only the attaches that were requested, and returns the first failure.
Direct3D9HookResults AttachDirect3D9Hook(const Settings* settings);
LONG DetachDirect3D9Hook();
