#pragma once

// Transactions that redirect functions of loaded libraries to replacements through
// trampolines. Every operation returns a Windows error code; 0 means success.
//
// Order of calls: BeginHookTransaction; any EnlistThread; any AttachHook/DetachHook;
// CommitHookTransaction (or AbortHookTransaction). Nothing in memory changes before the
// commit, and the first failing request makes the commit discard the whole transaction.

#include <windows.h>

LONG BeginHookTransaction();
LONG EnlistThread(HANDLE thread);
// *pointerVariable holds the target; after the commit it holds the trampoline, through which
// the original behaviour stays callable.
LONG AttachHook(void** pointerVariable, void* replacement);
// Undoes an AttachHook made with the same pointer variable and replacement; after the commit
// the pointer variable holds the target again.
LONG DetachHook(void** pointerVariable, void* replacement);
LONG CommitHookTransaction();
LONG AbortHookTransaction();
