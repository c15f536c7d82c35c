#pragma once

#include <cstddef>
#include <string_view>

// Line splitting of the position files: LF ends a line and a CR right before it is dropped.
// Calls `onLine(std::string_view)` for each complete line at the start of `text`; when
// `final` (the text reaches the end of the file), also for a last line without LF, so a LF
// at the very end gives no extra empty line. `onLine` returns false to stop. Returns the
// number of bytes taken, so a caller reading in chunks keeps the rest for the next call.
template <typename OnLine>
size_t SplitTextLines(std::string_view text, bool final, OnLine&& onLine) {
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            if (!final) break;
            onLine(text.substr(start));
            return text.size();
        }
        size_t length = end - start;
        if (length > 0 && text[end - 1] == '\r') --length;
        const bool more = onLine(text.substr(start, length));
        start = end + 1;
        if (!more) break;
    }
    return start;
}

// A line that SplitTextLines took from `text`, with the line end that followed it there: CR LF,
// LF, or nothing at the end of the text.
inline std::string_view WithLineEnd(std::string_view text, std::string_view line) {
    const size_t start = static_cast<size_t>(line.data() - text.data());
    size_t end = start + line.size();
    if (end < text.size() && text[end] == '\r') ++end; // only ever dropped before a LF
    if (end < text.size() && text[end] == '\n') ++end;
    return text.substr(start, end - start);
}
