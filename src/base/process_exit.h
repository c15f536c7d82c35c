#pragma once

// Whether the process is ending (ExitProcess, or the game returning from its main function).
// Windows then ends every other thread wherever it is, before the module's detach runs: a
// thread may have died holding any lock. From the moment the detach marks it, the module's
// code takes no lock that another thread could hold and waits for nothing; the handles it
// leaves open are closed by the system with the process.
void MarkProcessExiting() noexcept;
bool ProcessExiting() noexcept;
