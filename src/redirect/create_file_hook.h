#pragma once

#include <windows.h>

// The replacement of the process's CreateFileW: every file the process opens is looked up
// by its absolute upper-case path in the redirect table and served from its replacement; with
// the trace on, each open is also written to the file-open trace.

using CreateFileWFunction = HANDLE(WINAPI*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD,
                                            HANDLE);

// The system's CreateFileW: the imported address until the hook is attached, then the
// hooking engine's trampoline to it, and the imported address again after the detach.
extern CreateFileWFunction realCreateFileW;

// Opens the table's replacement of the absolute upper-case form of `name` when there is
// one, else `name` itself, unchanged. A name that cannot be made absolute, a null name, or
// any failure inside goes on unchanged; the last error is the real function's.
HANDLE WINAPI HookedCreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                DWORD disposition, DWORD flags, HANDLE templateFile);

// Run inside the hooking engine's attach and detach transactions; they return its status.
LONG AttachCreateFileHook();
LONG DetachCreateFileHook();
