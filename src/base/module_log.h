#pragma once

#include <cwchar>
#include <filesystem>
#include <iterator>

// "MODS\Vantor.log": what the module decided, one time-stamped UTF-8 line per event, for the
// player who asks whether it is loaded and why a mod file is not used.
//
// How a line is worded (players read these, not developers):
// - One event, one sentence: it starts with a capital letter and names its subject ("Redirect
//   list C:\...\Vantor.dat: 2 entries used of 3 read"), with no full stop at the end (lines
//   often end in a path). What follows for the player goes after a colon or "so".
// - Counts in words, in the singular or the plural as the count asks ("1 position loaded",
//   "2 positions loaded"): compose them with CountText.
// - Words, not codes: "created", not "0x00000000". A failure keeps its code beside its words
//   ("not created (0x8876086C: ...)"); SystemErrorText gives the system's words for its codes.
// - Names the player knows: a file by its full path, a setting as "[SECTION] Key", a device
//   by its product name. The module's own inner workings (proxies, trampolines) stay out; the
//   Windows functions it hooks (CreateFileW) may be named, as tools and forums name them.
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

// A count and its noun, in the singular for 1 and in the plural otherwise: "1 entry",
// "0 entries", "2 entries".
struct CountText {
    CountText(unsigned long count, const wchar_t* singular, const wchar_t* plural) noexcept {
        std::swprintf(text, std::size(text), L"%lu %ls", count, count == 1 ? singular : plural);
    }
    wchar_t text[64];
};

// The system's message for a Windows error code, on one line without its line end, or
// "error N" when the system has none.
struct SystemErrorText {
    explicit SystemErrorText(unsigned long code) noexcept;
    wchar_t text[256];
};
