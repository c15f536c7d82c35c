/*
 * Turns the bytes of a file-open trace into an OpenTrace, line by line. ReadOpenTrace cuts the
 * text at line feeds, takes flags from comment lines and hands the other non-empty lines to
 * ReadOpen. That splits at tabs before it decodes escapes, so a tab written as \x09 inside a name
 * cannot shift the fields. A line that does not parse never ends the reading; it only leaves a
 * mark in the result.
 */
#include "trace_file.h"

#include "utf8_text.h"

#include <cstdlib>
#include <optional>

namespace {

// Lower-case digits give -1, so DecodeTraceField leaves a sequence such as \x1f as it stands.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Keeps empty fields: n tabs give n + 1 views, which point into the caller's bytes.
std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(
            line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

// Fills `open` as it goes, so after false it may be half set and must be dropped.
bool ReadOpen(std::string_view line, TraceLine& open) {
    const std::vector<std::string_view> fields = SplitTabs(line);
    if (fields.size() != 8) return false;
    bool nameOk = false;
    bool keyOk = false;
    open.name = DecodeTraceField(fields[2], nameOk);
    open.key = DecodeTraceField(fields[3], keyOk);
    if (!nameOk || !keyOk) return false;
    const std::string_view target = fields[4];
    if (target.rfind("-> ", 0) == 0) {
        bool targetOk = false;
        open.redirected = true;
        open.target = DecodeTraceField(target.substr(3), targetOk);
        if (!targetOk) return false;
    } else if (target != "not listed") {
        return false;
    }
    const std::string_view result = fields[7];
    if (result == "ok") {
        open.ok = true;
    } else if (result.rfind("error ", 0) == 0) {
        // "error 5: TEXT" has its colon at 7, so 7 - 6 = 1 character, "5", is the code. Without a
        // colon the rest of the field must be the number, and errorText stays empty.
        const std::string code(result.substr(
            6, result.find(':') == std::string_view::npos ? std::string_view::npos : result.find(':') - 6));
        char* end = nullptr;
        open.error = std::strtoul(code.c_str(), &end, 10);
        if (code.empty() || end == nullptr || *end != '\0') return false;
        const size_t colon = result.find(": ");
        if (colon != std::string_view::npos) open.errorText = std::string(result.substr(colon + 2));
    } else {
        return false;
    }
    return true;
}

} // namespace

std::wstring DecodeTraceField(std::string_view field, bool& ok) {
    // The module writes \xNN, with upper-case digits, for bytes below 0x20 only; any other
    // backslash is the name's own (a key, upper case, never holds a literal "\x").
    std::string bytes;
    bytes.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        const bool escape = field[i] == '\\' && i + 3 < field.size() && field[i + 1] == 'x' &&
                            (field[i + 2] == '0' || field[i + 2] == '1') && HexValue(field[i + 3]) >= 0;
        if (escape) {
            // \x1F becomes 1 * 16 + 15 = 31.
            bytes += static_cast<char>((field[i + 2] - '0') * 16 + HexValue(field[i + 3]));
            i += 3;
        } else {
            bytes += field[i];
        }
    }
    // Checked only after unescaping, since the restored bytes are part of the UTF-8 text.
    const std::optional<std::wstring> text = Utf16FromUtf8(bytes);
    ok = text.has_value();
    return text.value_or(L"");
}

OpenTrace ReadOpenTrace(std::string_view bytes) {
    OpenTrace trace;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    size_t number = 0;
    for (size_t start = 0; start < bytes.size();) {
        const size_t end = bytes.find('\n', start);
        std::string_view line =
            bytes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Moved on before any `continue` below, or the loop would never end.
        start = end == std::string_view::npos ? bytes.size() : end + 1;
        ++number;
        // A last line without a line end still counts as an open when it parses in full.
        const bool cut = end == std::string_view::npos;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        if (line.front() == '#') {
            // After the columns' line, or first in the traces of earlier versions.
            if (number <= 2 && line.rfind("# Vantor ", 0) == 0 &&
                line.find("file-open trace") != std::string_view::npos)
                trace.hasHeader = true;
            if (line.rfind("# trace stopped", 0) == 0) trace.stopped = true;
            continue;
        }
        TraceLine open;
        open.line = number;
        if (ReadOpen(line, open)) {
            trace.opens.push_back(std::move(open));
        } else if (cut) {
            trace.cutLastLine = true;
        } else {
            // The old count is compared, so only the first bad line sets the number.
            if (trace.unreadableLines++ == 0) trace.firstUnreadableLine = number;
        }
    }
    return trace;
}
