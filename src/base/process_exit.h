#pragma once

// Whether the process is ending (ExitProcess, or the game returning from its main function).
// Windows then ends every other thread wherever it is, before the DLLs' detach runs: a thread
// may have died holding any lock. While it is ending, the module's code takes no lock that
// another thread could hold and waits for nothing; the handles it leaves open are closed by
// the system with the process.
//
// It is ending from the moment the loader starts to detach the process's DLLs, which it tells
// through ntdll's RtlDllShutdownInProgress (in every Windows since XP, and in Wine): the DLLs
// loaded after the module detach first, while the module's hooks are still in place, and their
// detach may open files through them. The module's own detach marks it too.

// Finds the loader's flag; at attach, before any hook exists.
void WatchForProcessExit() noexcept;
void MarkProcessExiting() noexcept;
bool ProcessExiting() noexcept;
