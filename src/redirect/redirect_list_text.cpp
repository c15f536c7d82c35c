#include "redirect/redirect_list_text.h"

#include "redirect/unit_scan.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

bool IsHighSurrogate(uint16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool IsSurrogate(uint16_t unit) { return (unit & 0xF800) == 0xD800; }

template <bool Little>
uint16_t UnitAt(const unsigned char* units, size_t index) {
    const unsigned char* at = units + index * 2;
    return Little ? static_cast<uint16_t>(at[0] | at[1] << 8) : static_cast<uint16_t>(at[0] << 8 | at[1]);
}

// Decodes `unitCount` units into `out` and returns how many it wrote: all of them, or those
// before an unpaired surrogate, which stops the decoding. One tight loop for the common case of
// no surrogate. `out` may be the storage the units are read from (two-byte wchar_t, at or
// before them): each unit is read before its place is written; where they coincide, a
// little-endian text is only checked.
template <bool Little>
size_t DecodeUnits(const unsigned char* units, size_t unitCount, wchar_t* out, DecodedRedirectList& decoded) {
    size_t i = 0;
    if constexpr (Little && sizeof(wchar_t) == 2 && std::endian::native == std::endian::little) {
        // The units are the text already: move them, then look only for surrogates.
        if (static_cast<const void*>(out) != units) std::memmove(out, units, unitCount * 2);
        i = FindUnit(out, 0, unitCount, 0xF800, 0xD800);
        units = reinterpret_cast<const unsigned char*>(out);
    }
    while (i < unitCount) {
        const uint16_t unit = UnitAt<Little>(units, i);
        if (!IsSurrogate(unit)) {
            out[i++] = static_cast<wchar_t>(unit);
            continue;
        }
        const uint16_t next = i + 1 < unitCount ? UnitAt<Little>(units, i + 1) : 0;
        if (!IsHighSurrogate(unit) || !IsLowSurrogate(next)) {
            decoded.stop = RedirectListDecodeStop::UnpairedSurrogate;
            decoded.unpairedUnit = unit;
            return i;
        }
        out[i] = static_cast<wchar_t>(unit);
        out[i + 1] = static_cast<wchar_t>(next);
        i += 2;
    }
    return i;
}

// The byte order from the first two bytes; returns the bytes the mark takes.
size_t ReadByteOrder(const unsigned char* data, size_t size, DecodedRedirectList& decoded) {
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        decoded.byteOrder = RedirectListByteOrder::LittleEndianMarked;
        return 2;
    }
    if (size >= 2 && data[0] == 0xFE && data[1] == 0xFF) {
        decoded.byteOrder = RedirectListByteOrder::BigEndianMarked;
        return 2;
    }
    return 0;
}

// Decodes the bytes after the mark into `out`, which has room for every unit.
size_t DecodeAfterMark(const unsigned char* data, size_t size, size_t offset, wchar_t* out,
                       DecodedRedirectList& decoded) {
    decoded.unitCount = (size - offset) / 2;
    const size_t length = decoded.byteOrder == RedirectListByteOrder::LittleEndianMarked
                              ? DecodeUnits<true>(data + offset, decoded.unitCount, out, decoded)
                              : DecodeUnits<false>(data + offset, decoded.unitCount, out, decoded);
    if (decoded.stop == RedirectListDecodeStop::None && (size - offset) % 2 != 0)
        decoded.stop = RedirectListDecodeStop::OddFinalByte;
    return length;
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
        size_t separator = FindUnit(text.data(), position, text.size(), 0xFFFFFFFF, L'|');
        if (separator == text.size()) separator = std::wstring_view::npos;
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
    const size_t offset = ReadByteOrder(data, bytes.size(), decoded);
    decoded.text.resize((bytes.size() - offset) / 2);
    decoded.text.resize(DecodeAfterMark(data, bytes.size(), offset, decoded.text.data(), decoded));
    return decoded;
}

RedirectListInPlace DecodeRedirectListInPlace(std::span<wchar_t> storage, size_t byteCount) {
    RedirectListInPlace result;
    if (storage.empty()) return result;
    // One character's room after the whole units stays free for the text's end (an odd final
    // byte may lie there).
    byteCount = std::min(byteCount, (storage.size() - 1) * 2 + 1);
    const auto* data = reinterpret_cast<const unsigned char*>(storage.data());
    if constexpr (sizeof(wchar_t) != 2) {
        // A unit is decoded where it was read only when it takes a wchar_t's room.
        result.about = DecodeRedirectList(std::string_view(reinterpret_cast<const char*>(data), byteCount));
        std::copy(result.about.text.begin(), result.about.text.end(), storage.begin());
        result.text = storage.first(result.about.text.size());
        result.about.text.clear();
    } else {
        // A mark takes one character's room: the text starts after it, where its units lie.
        const size_t offset = ReadByteOrder(data, byteCount, result.about);
        wchar_t* out = storage.data() + offset / 2;
        result.text = {out, DecodeAfterMark(data, byteCount, offset, out, result.about)};
    }
    storage[result.text.data() - storage.data() + result.text.size()] = L'\0';
    return result;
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
        table.Insert(key.text, value.text);
    });
}

RedirectListEnds ParseRedirectListInPlace(std::span<wchar_t> text, RedirectTable& table,
                                          const RedirectEntryVisitor& visit) {
    // Most lists' entries are paths of a few dozen characters: one table of the right size then
    // takes them without growing.
    constexpr size_t LIKELY_UNITS_PER_ENTRY = 96;
    table.Reserve(table.Size() + text.size() / LIKELY_UNITS_PER_ENTRY);
    RedirectListFields fields;
    size_t count = 0;
    WalkRedirectList(std::wstring_view(text.data(), text.size()), fields,
                     [&](const RedirectListField& key, const RedirectListField& value) {
                         // The walk is past the value's '|' (or at the text's end, already L'\0').
                         text.data()[value.start + value.text.size()] = L'\0';
                         const bool inserted = table.Insert(key.text, value.text);
                         if (visit) visit(count, {key, value}, inserted);
                         ++count;
                     });
    return {count, fields.unpairedKey, fields.tooLongField};
}
