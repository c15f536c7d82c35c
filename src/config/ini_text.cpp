/*
 * Converts between INI text and a map of sections, and between bytes and wide characters.
 * ParseIniText takes one line at a time, cuts comments, trims, and files the pair under the
 * section last named. FormatIniText writes the map back as CRLF lines; comments are not in the
 * map, so they do not return.
 */
#include "config/ini_text.h"

#include <cctype>

namespace {

// The bound keeps the argument within what isspace accepts; wider characters, such as U+3000, do
// not count as whitespace.
bool IsWhitespaceUnit(wchar_t unit) {
    return unit <= 0xFF && std::isspace(static_cast<unsigned char>(unit)) != 0;
}

// Comment rules: everything from the first ";" goes; then, in a line of at least three
// characters, everything from the last " //" goes (a URL's "://" stays).
std::wstring_view CutComments(std::wstring_view line) {
    if (auto semicolon = line.find(L';'); semicolon != std::wstring_view::npos) {
        line = line.substr(0, semicolon);
    }
    if (line.size() >= 3) {
        // Only the last marker cuts: `a=1 //b //c` becomes `a=1 //b`, and the earlier one stays in
        // the value.
        if (auto slashes = line.rfind(L" //"); slashes != std::wstring_view::npos) {
            line = line.substr(0, slashes);
        }
    }
    return line;
}

} // namespace

std::wstring TrimWhitespace(std::wstring_view text, bool left, bool right) {
    size_t begin = 0;
    size_t end = text.size();
    if (left) {
        while (begin < end && IsWhitespaceUnit(text[begin])) ++begin;
    }
    if (right) {
        while (end > begin && IsWhitespaceUnit(text[end - 1])) --end;
    }
    return std::wstring(text.substr(begin, end - begin));
}

void ParseIniText(std::wstring_view text, IniSections& sections) {
    IniSection* current = nullptr;
    size_t start = 0;
    while (start < text.size()) {
        size_t lineEnd = text.find(L'\n', start);
        std::wstring_view line =
            text.substr(start, lineEnd == std::wstring_view::npos ? lineEnd : lineEnd - start);
        start = lineEnd == std::wstring_view::npos ? text.size() : lineEnd + 1;
        if (lineEnd != std::wstring_view::npos && !line.empty() && line.back() == L'\r') {
            line.remove_suffix(1);
        }

        std::wstring trimmed = TrimWhitespace(CutComments(line), true, true);
        if (trimmed.empty()) continue;

        if (trimmed.front() == L'[' && trimmed.back() == L']' && trimmed.size() >= 2) {
            std::wstring name =
                TrimWhitespace(std::wstring_view(trimmed).substr(1, trimmed.size() - 2), true, true);
            current = &sections[name];
            continue;
        }

        std::wstring key;
        std::wstring value;
        if (auto equals = trimmed.find(L'='); equals == std::wstring::npos) {
            key = trimmed;
        } else {
            // Only the sides facing the first `=` still need trimming: `a = b = c` gives key `a`
            // and value `b = c`.
            key = TrimWhitespace(std::wstring_view(trimmed).substr(0, equals), false, true);
            value = TrimWhitespace(std::wstring_view(trimmed).substr(equals + 1), true, false);
        }
        // Keys before any header go under the empty name, which FormatIniText writes as `[]` and
        // this parser reads back as the same section.
        if (current == nullptr) current = &sections[std::wstring()];
        // The first value of a repeated key wins: after `k=1`, a later `k=2` in that section
        // changes nothing.
        current->try_emplace(std::move(key), std::move(value));
    }
}

std::wstring FormatIniText(const IniSections& sections) {
    std::wstring text;
    for (const auto& [name, pairs] : sections) {
        text += L'[';
        text += name;
        text += L"]\r\n";
        for (const auto& [key, value] : pairs) {
            text += key;
            text += L" = ";
            text += value;
            text += L"\r\n";
        }
    }
    return text;
}

std::wstring WidenBytes(std::string_view bytes) {
    std::wstring text;
    text.reserve(bytes.size());
    // The cast through unsigned char prevents sign extension: byte 0xE9 becomes 0x00E9, not
    // 0xFFE9.
    for (char byte : bytes) text += static_cast<wchar_t>(static_cast<unsigned char>(byte));
    return text;
}

std::string NarrowToBytes(std::wstring_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (wchar_t unit : text) bytes += unit <= 0xFF ? static_cast<char>(unit) : '?';
    return bytes;
}
