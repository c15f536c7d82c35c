#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The lines of the file-open trace ("MODS\Vantor-opens.log"), which tools parse: UTF-8, CR LF
// line ends, '#' starting a comment line, and one line per open of eight TAB-separated fields:
// TIME THREAD NAME KEY TARGET ACCESS DISPOSITION RESULT, the first line naming them. ACCESS and
// DISPOSITION are words ("read/write", "open existing"); traces of earlier versions wrote them
// as "0x80000000" and "OPEN_EXISTING", and tools read both.

struct TraceClock {
    unsigned hour = 0, minute = 0, second = 0, millisecond = 0;
};

struct TracedOpen {
    TraceClock time;
    uint32_t thread = 0;
    // The name as the game passed it (a null name as empty) and its lookup key, empty when
    // none could be made.
    std::wstring_view name;
    std::wstring_view key;
    // The replacement opened instead, or null when the name is not listed.
    const std::wstring_view* target = nullptr;
    uint32_t access = 0;
    uint32_t disposition = 0;
    // 0 for an open that succeeded; else the system's error code and its message.
    uint32_t error = 0;
    std::wstring_view errorText;
};

inline constexpr char OPEN_TRACE_STOP_LINE[] = "# trace stopped: 10 MiB reached\r\n";

// The trace's first two lines: the columns' names, then "# Vantor VERSION file-open trace,
// started YYYY-MM-DD HH:MM:SS", each with its line end.
std::string FormatOpenTraceHeader(std::wstring_view version, unsigned year, unsigned month, unsigned day,
                                  const TraceClock& time);

// The access a file was opened for, in words: "read", "write", "read/write", "none" (the file's
// attributes only are asked for); further rights follow ("read, delete"), and bits without a
// word as "0x...".
std::string OpenAccessWords(uint32_t access);

// The open's line with its line end, appended to `line`.
void AppendOpenTraceLine(const TracedOpen& open, std::string& line);

// UTF-8 of UTF-16 `text`, appended to `out`; characters below 0x20 become "\xNN" (so a TAB or
// a line end inside a name cannot break the line), and an unpaired surrogate, which UTF-8
// cannot hold, becomes U+FFFD.
void AppendTraceText(std::wstring_view text, std::string& out);
