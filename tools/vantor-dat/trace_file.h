#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The module's file-open trace ("MODS\Vantor-opens.log"), as written with TraceFileOpens = 1:
// UTF-8 lines ending in CR LF; lines starting with '#' are comments (the first names the
// columns, the second the module and the start, the last says when the 10 MiB cap stopped the
// trace; traces of earlier versions begin with the module's line); every other line is one open
// with eight TAB-separated fields:
//   TIME THREAD NAME KEY TARGET ACCESS DISPOSITION RESULT
// NAME and KEY write bytes below 0x20 as \xNN; TARGET is "-> REPLACEMENT" or "not listed";
// ACCESS and DISPOSITION are words ("read", "open existing"; earlier "0x80000000" and
// "OPEN_EXISTING"), which nothing here needs; RESULT is "ok" or "error CODE: TEXT".

struct TraceLine {
    size_t line = 0; // counted from 1
    std::wstring name;
    std::wstring key; // empty when the module could make none
    bool redirected = false;
    std::wstring target;
    bool ok = false;
    unsigned long error = 0;
    std::string errorText;
};

struct OpenTrace {
    bool hasHeader = false; // the module's own line opens it
    bool stopped = false;   // the size cap ended the trace
    std::vector<TraceLine> opens;
    // Lines that are neither a comment nor an open, with the first of them.
    size_t unreadableLines = 0;
    size_t firstUnreadableLine = 0;
    // The last line had no line end: the game ended while it was being written.
    bool cutLastLine = false;
};

OpenTrace ReadOpenTrace(std::string_view bytes);

// A NAME or KEY field as the game passed it: \xNN written for a byte below 0x20 becomes that
// byte again.
// Empty result with `ok` false when the field is not UTF-8.
std::wstring DecodeTraceField(std::string_view field, bool& ok);
