/*
 * Builds the trace's text from plain values, without touching a file or calling the system.
 * AppendOpenTraceLine writes the fields in their fixed order and sends names, keys, replacements
 * and error messages through AppendTraceText, which keeps TABs and line ends out of them. The
 * helpers for numbers, clock and access append to the same string, so a caller that reuses its
 * string also reuses its capacity.
 */
#include "redirect/open_trace_text.h"

#include <cstdio>
#include <type_traits>

namespace {

// Writes one to four bytes: the first carries the length mark and the top bits, each later one six
// bits. U+20AC takes the three-byte branch and gives E2 82 AC. The caller must already have
// replaced surrogates and values above 0x10FFFF, as nothing is checked here.
void AppendCodePoint(uint32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

void AppendUnsigned(uint32_t value, std::string& out) {
    // Room for the ten digits of the largest uint32_t and the terminator.
    char digits[12];
    std::snprintf(digits, sizeof digits, "%lu", static_cast<unsigned long>(value));
    out += digits;
}

// Null for a value outside 1 to 5, which the trace line then gives as a number.
const char* DispositionName(uint32_t disposition) {
    switch (disposition) {
    case 1:
        return "create new";
    case 2:
        return "create always";
    case 3:
        return "open existing";
    case 4:
        return "open always";
    case 5:
        return "truncate existing";
    default:
        return nullptr;
    }
}

// The access rights of CreateFileW (winnt.h), which this file cannot include.
constexpr uint32_t GENERIC_READ_RIGHT = 0x80000000, GENERIC_WRITE_RIGHT = 0x40000000,
                   GENERIC_EXECUTE_RIGHT = 0x20000000, GENERIC_ALL_RIGHT = 0x10000000;
constexpr uint32_t READ_DATA = 0x1, WRITE_DATA = 0x2, APPEND_DATA = 0x4, READ_EA = 0x8, WRITE_EA = 0x10,
                   EXECUTE = 0x20, DELETE_CHILD = 0x40, READ_ATTRIBUTES = 0x80, WRITE_ATTRIBUTES = 0x100,
                   DELETE_RIGHT = 0x10000, READ_CONTROL_RIGHT = 0x20000, WRITE_DAC_RIGHT = 0x40000,
                   WRITE_OWNER_RIGHT = 0x80000, SYNCHRONIZE_RIGHT = 0x100000;
// One bit of a group is enough to earn its word, whether it is the generic right or the specific
// one.
constexpr uint32_t READ_RIGHTS = GENERIC_READ_RIGHT | READ_DATA;
constexpr uint32_t WRITE_RIGHTS = GENERIC_WRITE_RIGHT | WRITE_DATA | APPEND_DATA;
constexpr uint32_t EXECUTE_RIGHTS = GENERIC_EXECUTE_RIGHT | EXECUTE;
constexpr uint32_t DELETE_RIGHTS = DELETE_RIGHT | DELETE_CHILD;
constexpr uint32_t PERMISSION_RIGHTS = WRITE_DAC_RIGHT | WRITE_OWNER_RIGHT;
// Rights that come with reading or writing (FILE_GENERIC_READ holds them): named only alone.
constexpr uint32_t ATTRIBUTE_RIGHTS =
    READ_EA | WRITE_EA | READ_ATTRIBUTES | WRITE_ATTRIBUTES | READ_CONTROL_RIGHT;
// Bits outside this mask are printed in hex. SYNCHRONIZE_RIGHT is in it but has no word, so
// 0x100000 alone reads "none".
constexpr uint32_t KNOWN_RIGHTS = READ_RIGHTS | WRITE_RIGHTS | EXECUTE_RIGHTS | GENERIC_ALL_RIGHT |
                                  DELETE_RIGHTS | PERMISSION_RIGHTS | ATTRIBUTE_RIGHTS | SYNCHRONIZE_RIGHT;

void AppendClock(const TraceClock& time, std::string& out) {
    // The remainders below cap the width of each field, so the text is 12 characters and the
    // terminator fits.
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u.%03u", time.hour % 100, time.minute % 100,
                  time.second % 100, time.millisecond % 1000);
    out += text;
}

// The system's message on one line: line ends and other control characters become spaces,
// and trailing spaces go.
void AppendMessage(std::wstring_view text, std::string& out) {
    // Cleaned in a copy before AppendTraceText sees it, which would otherwise write a closing CR
    // LF as "\x0D\x0A".
    std::wstring clean(text);
    for (wchar_t& c : clean) {
        if (c < 0x20) c = L' ';
    }
    while (!clean.empty() && clean.back() == L' ') clean.pop_back();
    AppendTraceText(clean, out);
}

// The words of OpenAccessWords, appended to `out` (the trace's line, which keeps its room from
// open to open).
void AppendOpenAccessWords(uint32_t access, std::string& out) {
    // `out` already holds the line's earlier fields, so "no word yet" is judged from this position
    // and not from an empty string.
    const size_t start = out.size();
    const auto none = [&] { return out.size() == start; };
    const auto add = [&](const char* word) {
        if (!none()) out += ", ";
        out += word;
    };
    if ((access & READ_RIGHTS) && (access & WRITE_RIGHTS)) {
        add("read/write");
    } else if (access & READ_RIGHTS) {
        add("read");
    } else if (access & WRITE_RIGHTS) {
        add("write");
    }
    if (access & EXECUTE_RIGHTS) add("execute");
    if (access & GENERIC_ALL_RIGHT) add("all");
    if (access & DELETE_RIGHTS) add("delete");
    if (access & PERMISSION_RIGHTS) add("permissions");
    // Must follow the words above, as it tests that none was added: 0x80 gives "attributes", but
    // 0x10080 gives only "delete".
    if (none() && (access & ATTRIBUTE_RIGHTS)) add("attributes");
    // The leftover bits share one number: 0x80000200 reads "read, 0x00000200".
    if (const uint32_t other = access & ~KNOWN_RIGHTS) {
        char hex[12];
        std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(other));
        add(hex);
    }
    if (none()) add("none");
}

} // namespace

void AppendTraceText(std::wstring_view text, std::string& out) {
    using Unit = std::make_unsigned_t<wchar_t>; // UTF-16 on Windows; a whole code point elsewhere
    for (size_t i = 0; i < text.size(); ++i) {
        // Converting through the unsigned type keeps a signed wchar_t from being sign-extended
        // into a huge value.
        const uint32_t unit = static_cast<Unit>(text[i]);
        const bool high = unit >= 0xD800 && unit < 0xDC00;
        // 0 stands for "no next unit". It is not a low surrogate, so a high one at the end of the
        // text falls through to U+FFFD.
        const uint32_t next = i + 1 < text.size() ? static_cast<Unit>(text[i + 1]) : 0;
        if (unit < 0x20) {
            static constexpr char HEX[] = "0123456789ABCDEF";
            out += "\\x";
            out += HEX[unit >> 4];
            out += HEX[unit & 0xF];
        } else if (high && next >= 0xDC00 && next < 0xE000) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            AppendCodePoint(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00), out);
            // The low half is used up here; left for the next pass, it would add a U+FFFD of its
            // own.
            ++i;
        } else if ((unit >= 0xD800 && unit < 0xE000) || unit > 0x10FFFF) {
            AppendCodePoint(0xFFFD, out);
        } else {
            AppendCodePoint(unit, out);
        }
    }
}

std::string OpenAccessWords(uint32_t access) {
    std::string words;
    AppendOpenAccessWords(access, words);
    return words;
}

std::string FormatOpenTraceHeader(std::wstring_view version, unsigned year, unsigned month, unsigned day,
                                  const TraceClock& time) {
    std::string line = "# time\tthread\tname\tkey\treplacement\taccess\tdisposition\tresult\r\n# Vantor ";
    AppendTraceText(version, line);
    char date[16];
    std::snprintf(date, sizeof date, "%04u-%02u-%02u ", year % 10000, month % 100, day % 100);
    line += " file-open trace, started ";
    line += date;
    AppendClock(time, line);
    // Cuts the ".mmm" that AppendClock has just written, so nothing may be appended between the
    // two: "12:34:56.789" becomes "12:34:56".
    line.resize(line.size() - 4); // the header gives whole seconds
    line += "\r\n";
    return line;
}

void AppendOpenTraceLine(const TracedOpen& open, std::string& line) {
    AppendClock(open.time, line);
    line += '\t';
    AppendUnsigned(open.thread, line);
    line += '\t';
    AppendTraceText(open.name, line);
    line += '\t';
    AppendTraceText(open.key, line);
    line += '\t';
    // The pointer decides, not the text: an empty replacement would still be shown as "-> ".
    if (open.target) {
        line += "-> ";
        AppendTraceText(*open.target, line);
    } else {
        line += "not listed";
    }
    line += '\t';
    AppendOpenAccessWords(open.access, line);
    line += '\t';
    if (const char* name = DispositionName(open.disposition)) {
        line += name;
    } else {
        AppendUnsigned(open.disposition, line);
    }
    line += '\t';
    if (open.error == 0) {
        line += "ok";
    } else {
        line += "error ";
        AppendUnsigned(open.error, line);
        line += ": ";
        AppendMessage(open.errorText, line);
    }
    line += "\r\n";
}
