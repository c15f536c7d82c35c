#include "redirect/redirect_list_text.h"

#include <cstdint>

namespace {

bool IsHighSurrogate(uint16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

} // namespace

DecodedRedirectList DecodeRedirectList(std::string_view bytes) {
    DecodedRedirectList decoded;
    const auto byteAt = [&](size_t index) { return static_cast<uint8_t>(bytes[index]); };
    size_t offset = 0;
    if (bytes.size() >= 2) {
        if (byteAt(0) == 0xFF && byteAt(1) == 0xFE) {
            decoded.byteOrder = RedirectListByteOrder::LittleEndianMarked;
            offset = 2;
        } else if (byteAt(0) == 0xFE && byteAt(1) == 0xFF) {
            decoded.byteOrder = RedirectListByteOrder::BigEndianMarked;
            offset = 2;
        }
    }
    const bool littleEndian = decoded.byteOrder == RedirectListByteOrder::LittleEndianMarked;
    const size_t unitCount = (bytes.size() - offset) / 2;
    decoded.unitCount = unitCount;
    const auto unitAt = [&](size_t index) {
        const size_t at = offset + index * 2;
        return littleEndian ? static_cast<uint16_t>(byteAt(at) | byteAt(at + 1) << 8)
                            : static_cast<uint16_t>(byteAt(at) << 8 | byteAt(at + 1));
    };

    std::wstring& text = decoded.text;
    text.reserve(unitCount);
    for (size_t i = 0; i < unitCount; ++i) {
        const uint16_t unit = unitAt(i);
        const bool unpaired =
            IsLowSurrogate(unit) ||
            (IsHighSurrogate(unit) && (i + 1 == unitCount || !IsLowSurrogate(unitAt(i + 1))));
        if (unpaired) {
            decoded.stop = RedirectListDecodeStop::UnpairedSurrogate;
            decoded.unpairedUnit = unit;
            return decoded;
        }
        text.push_back(static_cast<wchar_t>(unit));
        if (IsHighSurrogate(unit)) text.push_back(static_cast<wchar_t>(unitAt(++i)));
    }
    if ((bytes.size() - offset) % 2 != 0) decoded.stop = RedirectListDecodeStop::OddFinalByte;
    return decoded;
}

std::wstring DecodeRedirectListBytes(std::string_view bytes) { return DecodeRedirectList(bytes).text; }

RedirectListFields SplitRedirectList(std::wstring_view text) {
    RedirectListFields fields;
    std::optional<RedirectListField> key;
    size_t position = 0;
    // The end of the text before any character of a field ends the list, so a final '|'
    // closes it cleanly; an empty field between two separators is still a field.
    while (position < text.size()) {
        const size_t separator = text.find(L'|', position);
        const size_t end = separator == std::wstring_view::npos ? text.size() : separator;
        const RedirectListField field{text.substr(position, end - position), position};
        if (field.text.size() > MAX_REDIRECT_FIELD_LENGTH) {
            fields.tooLongField = field;
            break;
        }
        position = separator == std::wstring_view::npos ? text.size() : separator + 1;
        if (key) {
            fields.entries.push_back({*key, field});
            key.reset();
        } else {
            key = field;
        }
    }
    fields.unpairedKey = key;
    return fields;
}

void ParseRedirectList(std::wstring_view text, RedirectTable& table) {
    for (const RedirectListEntry& entry : SplitRedirectList(text).entries)
        table.Insert(std::wstring(entry.key.text), std::wstring(entry.value.text));
}
