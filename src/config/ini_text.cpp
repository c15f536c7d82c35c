#include "config/ini_text.h"

#include <cctype>
#include <optional>

namespace {

// The bound keeps the argument within what isspace accepts; wider characters, such as U+3000, do
// not count as whitespace.
bool IsWhitespaceUnit(wchar_t unit) {
    return unit <= 0xFF && std::isspace(static_cast<unsigned char>(unit)) != 0;
}

bool IsQuote(wchar_t c) { return c == L'"' || c == L'\''; }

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

// What the reader takes from one line (without its line end), and where in the line it stands.
struct IniLine {
    enum class Kind { Nothing, Header, Pair } kind = Kind::Nothing;
    std::wstring name;     // the header's section or the pair's key
    std::wstring value;    // the pair's value as written, quotes included
    size_t valueStart = 0; // the value's place in the line; a value that is empty stands
    size_t valueEnd = 0;   // just after the "=", or after the key when there is no "="
    bool hasEquals = false;
};

IniLine ReadIniLine(std::wstring_view line) {
    IniLine read;
    const std::wstring_view kept = CutComments(line);
    size_t begin = 0;
    size_t end = kept.size();
    while (begin < end && IsWhitespaceUnit(kept[begin])) ++begin;
    while (end > begin && IsWhitespaceUnit(kept[end - 1])) --end;
    if (begin == end) return read;

    if (kept[begin] == L'[' && kept[end - 1] == L']' && end - begin >= 2) {
        read.kind = IniLine::Kind::Header;
        read.name = TrimWhitespace(kept.substr(begin + 1, end - begin - 2), true, true);
        return read;
    }
    read.kind = IniLine::Kind::Pair;
    const size_t equals = kept.substr(0, end).find(L'=', begin);
    if (equals == std::wstring_view::npos) {
        read.name = kept.substr(begin, end - begin);
        read.valueStart = read.valueEnd = end;
        return read;
    }
    read.hasEquals = true;
    read.name = TrimWhitespace(kept.substr(begin, equals - begin), false, true);
    size_t valueStart = equals + 1;
    while (valueStart < end && IsWhitespaceUnit(kept[valueStart])) ++valueStart;
    read.value = kept.substr(valueStart, end - valueStart);
    read.valueStart = valueStart;
    read.valueEnd = end;
    return read;
}

// Calls `onLine(text, lineEnd)` for each line: LF ends a line and a CR right before it goes
// with the line end; the last line needs none.
template <typename OnLine>
void ForEachIniLine(std::wstring_view text, OnLine&& onLine) {
    size_t start = 0;
    while (start < text.size()) {
        const size_t lineEnd = text.find(L'\n', start);
        if (lineEnd == std::wstring_view::npos) {
            onLine(text.substr(start), std::wstring_view());
            return;
        }
        size_t length = lineEnd - start;
        if (length > 0 && text[lineEnd - 1] == L'\r') --length;
        onLine(text.substr(start, length), text.substr(start + length, lineEnd + 1 - start - length));
        start = lineEnd + 1;
    }
}

// The value as a lookup gives it: one quote off each end (see IniDocument::TryGetValue).
std::wstring_view Unquoted(std::wstring_view value) {
    if (!value.empty() && IsQuote(value.front())) value.remove_prefix(1);
    if (!value.empty() && IsQuote(value.back())) value.remove_suffix(1);
    return value;
}

// A value as it is written into a line, in the quotes it had there (a matching pair), or in
// double quotes when it would not read back as it is without them.
std::wstring Written(std::wstring_view value, std::wstring_view before) {
    std::optional<wchar_t> quote;
    if (before.size() >= 2 && IsQuote(before.front()) && before.back() == before.front())
        quote = before.front();
    if (!quote && (value.empty() || IsQuote(value.front()) || IsQuote(value.back()) ||
                   IsWhitespaceUnit(value.front()) || IsWhitespaceUnit(value.back())))
        quote = L'"';
    if (!quote) return std::wstring(value);
    return *quote + std::wstring(value) + *quote;
}

// Notepad's "UTF-8" saves start with the mark EF BB BF; read as 8-bit text it would be part of
// the first line and hide a header there ("[MAIN]" and every setting under it). The reader
// skips it; the write-back keeps it.
constexpr std::wstring_view UTF8_MARK = L"\xEF\xBB\xBF";

std::wstring_view WithoutUtf8Mark(std::wstring_view text) {
    if (text.starts_with(UTF8_MARK)) text.remove_prefix(UTF8_MARK.size());
    return text;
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
    ForEachIniLine(WithoutUtf8Mark(text), [&](std::wstring_view line, std::wstring_view) {
        IniLine read = ReadIniLine(line);
        if (read.kind == IniLine::Kind::Header) {
            current = &sections[read.name];
        } else if (read.kind == IniLine::Kind::Pair) {
            if (current == nullptr) current = &sections[std::wstring()];
            current->try_emplace(std::move(read.name), std::move(read.value));
        }
    });
}

IniFileText::IniFileText(std::wstring_view text) {
    const std::wstring_view body = WithoutUtf8Mark(text);
    mark_ = text.substr(0, text.size() - body.size());
    ForEachIniLine(body, [&](std::wstring_view line, std::wstring_view end) {
        lines_.push_back({std::wstring(line), std::wstring(end)});
    });
}

std::wstring IniFileText::NewLineEnd() const {
    for (const Line& line : lines_) {
        if (!line.end.empty()) return line.end;
    }
    return L"\r\n";
}

void IniFileText::Insert(size_t index, std::wstring text) {
    // The line before it (the file's last, say) may have had no line end.
    const std::wstring end = NewLineEnd();
    if (index > 0 && lines_[index - 1].end.empty()) lines_[index - 1].end = end;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index), Line{std::move(text), end});
}

void IniFileText::SetValue(std::wstring_view section, std::wstring_view key, std::wstring_view value) {
    // Lines before the first header belong to the section with the empty name, as after "[]".
    bool inSection = section.empty();
    bool inFirstPart = inSection;
    std::optional<size_t> header;   // the section's first header
    std::optional<size_t> lastPair; // the last pair of the section's first part
    for (size_t i = 0; i < lines_.size(); ++i) {
        Line& line = lines_[i];
        const IniLine read = ReadIniLine(line.text);
        if (read.kind == IniLine::Kind::Header) {
            inSection = read.name == section;
            inFirstPart = inSection && !header && !lastPair;
            if (inSection && !header) header = i;
            continue;
        }
        if (read.kind != IniLine::Kind::Pair || !inSection) continue;
        if (inFirstPart) lastPair = i;
        if (read.name != key) continue;
        // The first line of the key is the one the reader took.
        if (Unquoted(read.value) == value) return;
        std::wstring written = Written(value, read.value);
        if (!read.hasEquals) {
            written = L" = " + written;
        } else if (read.valueStart == read.valueEnd) {
            written = L" " + written;
        }
        line.text.replace(read.valueStart, read.valueEnd - read.valueStart, written);
        return;
    }

    std::wstring pair = std::wstring(key) + L" = " + Written(value, {});
    if (lastPair) {
        Insert(*lastPair + 1, std::move(pair));
    } else if (header) {
        Insert(*header + 1, std::move(pair));
    } else if (section.empty()) {
        Insert(0, std::move(pair));
    } else {
        Insert(lines_.size(), L"[" + std::wstring(section) + L"]");
        Insert(lines_.size(), std::move(pair));
    }
}

std::wstring IniFileText::Text() const {
    std::wstring text = mark_;
    for (const Line& line : lines_) {
        text += line.text;
        text += line.end;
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
