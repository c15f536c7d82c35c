/*
 * Turns one recorded open, or the start of a trace, into UTF-8 text without touching any file or
 * shared state. `AppendOpenTraceLine` appends the fields in fixed order to the caller's string.
 * Names, keys and targets go through `AppendTraceText`, which escapes control characters, so the
 * tabs and the line end written here remain the only ones in a line. System messages are first
 * flattened to spaces.
 */
#include "redirect/open_trace_text.h"

#include <cstdio>
#include <type_traits>

namespace {

// Picks the shortest UTF-8 form: the lead byte carries the top bits and each following byte six
// more. U+20AC, for example, becomes E2 82 AC. Surrogates and values above 0x10FFFF must be
// replaced before the call.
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
    // Ten digits at most for 32 bits, plus the terminator.
    char digits[12];
    std::snprintf(digits, sizeof digits, "%lu", static_cast<unsigned long>(value));
    out += digits;
}

const char* DispositionName(uint32_t disposition) {
    switch (disposition) {
    case 1:
        return "CREATE_NEW";
    case 2:
        return "CREATE_ALWAYS";
    case 3:
        return "OPEN_EXISTING";
    case 4:
        return "OPEN_ALWAYS";
    case 5:
        return "TRUNCATE_EXISTING";
    default:
        // Null tells the caller to write the number instead.
        return nullptr;
    }
}

void AppendClock(const TraceClock& time, std::string& out) {
    char text[16];
    // The remainders bound each field's width, so the text is always twelve characters, such as
    // "09:05:07.042", and fits the buffer.
    std::snprintf(text, sizeof text, "%02u:%02u:%02u.%03u", time.hour % 100, time.minute % 100,
                  time.second % 100, time.millisecond % 1000);
    out += text;
}

// The system's message on one line: line ends and other control characters become spaces,
// and trailing spaces go.
void AppendMessage(std::wstring_view text, std::string& out) {
    // Flattened before `AppendTraceText` sees it, which would otherwise write a line end as
    // "\x0D\x0A".
    std::wstring clean(text);
    for (wchar_t& c : clean) {
        if (c < 0x20) c = L' ';
    }
    while (!clean.empty() && clean.back() == L' ') clean.pop_back();
    AppendTraceText(clean, out);
}

} // namespace

void AppendTraceText(std::wstring_view text, std::string& out) {
    using Unit = std::make_unsigned_t<wchar_t>; // UTF-16 on Windows; a whole code point elsewhere
    for (size_t i = 0; i < text.size(); ++i) {
        // Made unsigned before widening, so a signed `wchar_t` cannot extend its sign into the
        // upper bits.
        const uint32_t unit = static_cast<Unit>(text[i]);
        const bool high = unit >= 0xD800 && unit < 0xDC00;
        // Zero at the end of the text is no low surrogate, so a high surrogate in last place
        // counts as unpaired.
        const uint32_t next = i + 1 < text.size() ? static_cast<Unit>(text[i + 1]) : 0;
        if (unit < 0x20) {
            static constexpr char HEX[] = "0123456789ABCDEF";
            out += "\\x";
            out += HEX[unit >> 4];
            out += HEX[unit & 0xF];
        } else if (high && next >= 0xDC00 && next < 0xE000) {
            // Each half gives ten bits: D83D DE00 makes 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // low half is then skipped.
            AppendCodePoint(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00), out);
            ++i;
        } else if ((unit >= 0xD800 && unit < 0xE000) || unit > 0x10FFFF) {
            AppendCodePoint(0xFFFD, out);
        } else {
            AppendCodePoint(unit, out);
        }
    }
}

std::string FormatOpenTraceHeader(std::wstring_view version, unsigned year, unsigned month, unsigned day,
                                  const TraceClock& time) {
    std::string line = "# Vantor ";
    AppendTraceText(version, line);
    char date[16];
    std::snprintf(date, sizeof date, "%04u-%02u-%02u ", year % 10000, month % 100, day % 100);
    line += " file-open trace, started ";
    line += date;
    AppendClock(time, line);
    // Drops the point and three digits, such as ".042", which `AppendClock` always writes last.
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
    // Null, not an empty text, marks a name without a replacement.
    if (open.target) {
        line += "-> ";
        AppendTraceText(*open.target, line);
    } else {
        line += "not listed";
    }
    char access[12];
    std::snprintf(access, sizeof access, "0x%08lX", static_cast<unsigned long>(open.access));
    line += '\t';
    line += access;
    line += '\t';
    if (const char* name = DispositionName(open.disposition)) {
        line += name;
    } else {
        AppendUnsigned(open.disposition, line);
    }
    line += '\t';
    // The code alone decides the result; `errorText` is not looked at when it is zero.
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
