#pragma once

// Transactions that redirect functions of loaded libraries to replacements through
// trampolines. Every operation returns a Windows error code; 0 means success.
//
// Order of calls: BeginHookTransaction; any EnlistThread; any AttachHook/DetachHook;
// CommitHookTransaction (or AbortHookTransaction). Nothing in memory changes before the
// commit, and the first failing request makes the commit discard the whole transaction.
//
// Codes: ERROR_INVALID_OPERATION (a transaction is open, or the caller does not own it);
// ERROR_INVALID_PARAMETER (null replacement); ERROR_INVALID_HANDLE (null pointer variable or
// value, or relocated code too long); ERROR_INVALID_BLOCK (target too short, a branch that cannot
// be moved, or a detach that matches no hook); ERROR_NOT_ENOUGH_MEMORY (no trampoline within
// reach); ERROR_NOACCESS (target or replacement not readable); otherwise what VirtualProtect or
// SuspendThread reported.

#include <windows.h>

LONG BeginHookTransaction();
LONG EnlistThread(HANDLE thread);
// *pointerVariable holds the target; after the commit it holds the trampoline, through which
// the original behaviour stays callable.
LONG AttachHook(void** pointerVariable, void* replacement);
// Undoes an AttachHook made with the same pointer variable and replacement; after the commit
// the pointer variable holds the target again. Asked twice in one transaction, it undoes it once.
LONG DetachHook(void** pointerVariable, void* replacement);
LONG CommitHookTransaction();
LONG AbortHookTransaction();
