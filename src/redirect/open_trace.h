#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>

// The trace of the game's file opens, "MODS\Vantor-opens.log", written when the settings ask for
// it ([DEBUG] TraceFileOpens = 1): one line per CreateFileW that reaches the hook. Any thread
// may write; a line is written whole. Past MAX_OPEN_TRACE_BYTES one last line says the trace
// stopped, and a write that fails stops it too.

inline constexpr unsigned long MAX_OPEN_TRACE_BYTES = 10ul * 1024 * 1024;

// Starts a new trace in `modsFolder` (which must exist), replacing the last run's. Runs during
// attach, before the hook exists, so the trace's own open is the system's. False when the file
// cannot be created.
bool StartOpenTrace(const std::filesystem::path& modsFolder, std::wstring_view version) noexcept;

// Ends the trace; run after the hook is detached.
void StopOpenTrace() noexcept;

bool OpenTraceActive() noexcept;

// One open as the hook saw it: the name as passed (null allowed), the lookup key (empty when
// none could be made), the replacement opened or null, and the real function's result and
// last error.
void TraceOpen(const wchar_t* name, std::wstring_view key, const wchar_t* target, DWORD access,
               DWORD disposition, HANDLE result, DWORD error) noexcept;
