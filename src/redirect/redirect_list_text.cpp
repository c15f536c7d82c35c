#include "redirect/redirect_list_text.h"

#include <cstdint>

namespace {

bool IsHighSurrogate(uint16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

} // namespace

std::wstring DecodeRedirectListBytes(std::string_view bytes) {
    const auto byteAt = [&](size_t index) { return static_cast<uint8_t>(bytes[index]); };
    bool littleEndian = false;
    size_t offset = 0;
    if (bytes.size() >= 2) {
        if (byteAt(0) == 0xFF && byteAt(1) == 0xFE) {
            littleEndian = true;
            offset = 2;
        } else if (byteAt(0) == 0xFE && byteAt(1) == 0xFF) {
            offset = 2;
        }
    }
    const size_t unitCount = (bytes.size() - offset) / 2;
    const auto unitAt = [&](size_t index) {
        const size_t at = offset + index * 2;
        return littleEndian ? static_cast<uint16_t>(byteAt(at) | byteAt(at + 1) << 8)
                            : static_cast<uint16_t>(byteAt(at) << 8 | byteAt(at + 1));
    };

    std::wstring text;
    text.reserve(unitCount);
    for (size_t i = 0; i < unitCount; ++i) {
        const uint16_t unit = unitAt(i);
        if (IsLowSurrogate(unit)) break;
        if (IsHighSurrogate(unit)) {
            if (i + 1 == unitCount || !IsLowSurrogate(unitAt(i + 1))) break;
            text.push_back(static_cast<wchar_t>(unit));
            text.push_back(static_cast<wchar_t>(unitAt(++i)));
            continue;
        }
        text.push_back(static_cast<wchar_t>(unit));
    }
    return text;
}

void ParseRedirectList(std::wstring_view text, RedirectTable& table) {
    std::wstring key;
    bool nextIsValue = false;
    size_t position = 0;
    // The end of the text before any character of a field ends the list, so a final '|'
    // closes it cleanly; an empty field between two separators is still a field.
    while (position < text.size()) {
        const size_t separator = text.find(L'|', position);
        const size_t end = separator == std::wstring_view::npos ? text.size() : separator;
        if (end - position > MAX_REDIRECT_FIELD_LENGTH) return;
        std::wstring field(text.substr(position, end - position));
        position = separator == std::wstring_view::npos ? text.size() : separator + 1;
        if (nextIsValue) {
            table.Insert(std::move(key), std::move(field));
            key.clear();
        } else {
            key = std::move(field);
        }
        nextIsValue = !nextIsValue;
    }
}
