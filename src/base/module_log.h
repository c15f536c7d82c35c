#pragma once

#include <filesystem>

// "MODS\Vantor.log": what the module decided, one time-stamped UTF-8 line per event, for the
// player who asks whether it is loaded and why a mod file is not used.
//
// The file is opened once, at attach and before any hook exists, so its own file operations
// never pass through the file-open hook; afterwards it is only written through its handle.
// Nothing here throws or waits for more than one write: a write that fails stops the log, and
// past MAX_MODULE_LOG_BYTES one last line says that the log stopped. Any thread may write.

inline constexpr unsigned long MAX_MODULE_LOG_BYTES = 1024 * 1024;

// Starts this run's log in `modsFolder` when that folder exists: the previous run's log is kept
// as "Vantor.log.1". Does nothing when the folder is missing or the file cannot be created.
void StartModuleLog(const std::filesystem::path& modsFolder) noexcept;

// Closes the log; later lines are dropped until the next start.
void StopModuleLog() noexcept;

// True while lines are written: callers skip composing a line that would be dropped.
bool ModuleLogActive() noexcept;

// One line, composed as by swprintf (use %ls for wide strings), stamped with the local time.
void LogLine(const wchar_t* format, ...) noexcept;

// The system's message for a Windows error code, on one line without its line end, or
// "error N" when the system has none.
struct SystemErrorText {
    explicit SystemErrorText(unsigned long code) noexcept;
    wchar_t text[256];
};
