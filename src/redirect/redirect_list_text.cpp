#include "redirect/redirect_list_text.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

bool IsHighSurrogate(uint16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool IsSurrogate(uint16_t unit) { return (unit & 0xF800) == 0xD800; }

template <bool Little>
uint16_t UnitAt(const unsigned char* units, size_t index) {
    const unsigned char* at = units + index * 2;
    return Little ? static_cast<uint16_t>(at[0] | at[1] << 8) : static_cast<uint16_t>(at[0] << 8 | at[1]);
}

// Decodes the units into the pre-sized text, one tight loop for the common case of no
// surrogate; the text is cut where an unpaired surrogate stops the decoding.
template <bool Little>
void DecodeUnits(const unsigned char* units, DecodedRedirectList& decoded) {
    const size_t unitCount = decoded.unitCount;
    std::wstring& text = decoded.text;
    text.resize(unitCount);
    wchar_t* out = text.data();
    size_t i = 0;
    if constexpr (Little && sizeof(wchar_t) == 2 && std::endian::native == std::endian::little) {
        // The units are the text already: copy them, then look only for surrogates.
        std::memcpy(out, units, unitCount * 2);
        while (i < unitCount && !IsSurrogate(static_cast<uint16_t>(out[i]))) ++i;
    }
    while (i < unitCount) {
        const uint16_t unit = UnitAt<Little>(units, i);
        if (!IsSurrogate(unit)) {
            out[i++] = static_cast<wchar_t>(unit);
            continue;
        }
        const bool paired =
            IsHighSurrogate(unit) && i + 1 < unitCount && IsLowSurrogate(UnitAt<Little>(units, i + 1));
        if (!paired) {
            decoded.stop = RedirectListDecodeStop::UnpairedSurrogate;
            decoded.unpairedUnit = unit;
            text.resize(i);
            return;
        }
        out[i] = static_cast<wchar_t>(unit);
        out[i + 1] = static_cast<wchar_t>(UnitAt<Little>(units, i + 1));
        i += 2;
    }
}

// Walks the fields as the module reads them: `onPair(key, value)` for each pair in file order.
// The end of the text before any character of a field ends the list, so a final '|' closes it
// cleanly; an empty field between two separators is still a field.
template <typename OnPair>
void WalkRedirectList(std::wstring_view text, RedirectListFields& fields, OnPair&& onPair) {
    RedirectListField key;
    bool haveKey = false;
    size_t position = 0;
    while (position < text.size()) {
        const size_t separator = text.find(L'|', position);
        const size_t end = separator == std::wstring_view::npos ? text.size() : separator;
        const RedirectListField field{text.substr(position, end - position), position};
        if (field.text.size() > MAX_REDIRECT_FIELD_LENGTH) {
            fields.tooLongField = field;
            break;
        }
        position = separator == std::wstring_view::npos ? text.size() : separator + 1;
        if (haveKey)
            onPair(key, field);
        else
            key = field;
        haveKey = !haveKey;
    }
    if (haveKey) fields.unpairedKey = key;
}

} // namespace

DecodedRedirectList DecodeRedirectList(std::string_view bytes) {
    DecodedRedirectList decoded;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t offset = 0;
    if (bytes.size() >= 2) {
        if (data[0] == 0xFF && data[1] == 0xFE) {
            decoded.byteOrder = RedirectListByteOrder::LittleEndianMarked;
            offset = 2;
        } else if (data[0] == 0xFE && data[1] == 0xFF) {
            decoded.byteOrder = RedirectListByteOrder::BigEndianMarked;
            offset = 2;
        }
    }
    decoded.unitCount = (bytes.size() - offset) / 2;
    if (decoded.byteOrder == RedirectListByteOrder::LittleEndianMarked)
        DecodeUnits<true>(data + offset, decoded);
    else
        DecodeUnits<false>(data + offset, decoded);
    if (decoded.stop == RedirectListDecodeStop::None && (bytes.size() - offset) % 2 != 0)
        decoded.stop = RedirectListDecodeStop::OddFinalByte;
    return decoded;
}

std::wstring DecodeRedirectListBytes(std::string_view bytes) { return DecodeRedirectList(bytes).text; }

RedirectListFields SplitRedirectList(std::wstring_view text) {
    RedirectListFields fields;
    WalkRedirectList(text, fields, [&](const RedirectListField& key, const RedirectListField& value) {
        fields.entries.push_back({key, value});
    });
    return fields;
}

void ParseRedirectList(std::wstring_view text, RedirectTable& table) {
    RedirectListFields ends;
    WalkRedirectList(text, ends, [&](const RedirectListField& key, const RedirectListField& value) {
        table.Insert(key.text, std::wstring(value.text));
    });
}
