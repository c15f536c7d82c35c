/*
 * Turns the bytes of a redirect list into numbered entries and the places where reading ended, and
 * encodes pairs back into bytes. ReadListFile decodes, judges the encoding, then splits the
 * decoded text into pairs; the ListFile methods work on what it stored. Field positions are
 * offsets into decoded.text, so that text must stay unchanged after reading.
 */
#include "list_file.h"

#include "redirect/path_order.h"

#include <algorithm>
#include <map>

namespace {

// The letter A is 41 00 in little-endian and 00 41 in big-endian. A tie, as with empty input,
// gives false, and an odd last byte is ignored.
bool LooksLittleEndian(std::string_view bytes) {
    // Text that is mostly Latin has a zero high byte in most units: look at which half holds it.
    size_t littleEndianUnits = 0;
    size_t bigEndianUnits = 0;
    for (size_t at = 0; at + 1 < bytes.size(); at += 2) {
        const bool firstZero = bytes[at] == '\0';
        const bool secondZero = bytes[at + 1] == '\0';
        if (!firstZero && secondZero) ++littleEndianUnits;
        if (firstZero && !secondZero) ++bigEndianUnits;
    }
    return littleEndianUnits > bigEndianUnits;
}

} // namespace

// Separators before the position tell the field: an even count means a key, an odd one a value. In
// "A|B|C", position 3 has one before it, giving entry 1, in its value, start 2, length 1. The
// length runs to the position, not to the field's end.
ListStop ListFile::Locate(size_t position) const {
    const std::wstring_view text = decoded.text;
    const auto separators =
        static_cast<size_t>(std::count(text.begin(), text.begin() + std::min(position, text.size()), L'|'));
    // Searching from position - 1 keeps a separator at the position itself out: it ends the field
    // and does not start it.
    const size_t fieldStart = text.rfind(L'|', position == 0 ? 0 : position - 1);
    ListStop stop;
    stop.entry = separators / 2 + 1;
    stop.inValue = separators % 2 == 1;
    stop.start = position == 0 || fieldStart == std::wstring_view::npos ? 0 : fieldStart + 1;
    stop.length = position - std::min(stop.start, position);
    return stop;
}

bool ListFile::ReadInFull() const {
    return !looks8Bit && !looksLittleEndianUnmarked && decoded.stop == RedirectListDecodeStop::None &&
           !tooLongField;
}

bool ListFile::HasDroppedKey() const {
    if (!unpairedKey) return false;
    const std::wstring_view text =
        std::wstring_view(decoded.text).substr(unpairedKey->start, unpairedKey->length);
    return text.find_first_not_of(L" \t\r\n") != std::wstring_view::npos;
}

ListFile ReadListFile(std::string_view bytes) {
    ListFile list;
    list.byteCount = bytes.size();
    list.decoded = DecodeRedirectList(bytes);
    const bool unmarked = list.decoded.byteOrder == RedirectListByteOrder::BigEndianUnmarked;
    // Without a single zero byte the endian count has nothing to go on, so 8-bit text is settled
    // first and excludes the little-endian guess.
    list.looks8Bit = unmarked && !bytes.empty() && bytes.find('\0') == std::string_view::npos;
    list.looksLittleEndianUnmarked = unmarked && !list.looks8Bit && LooksLittleEndian(bytes);

    const RedirectListFields fields = SplitRedirectList(list.decoded.text);
    // The module's table keeps the first value of a key, in its path order.
    std::map<std::wstring_view, size_t, PathOrderLess> firstOfKey;
    for (const RedirectListEntry& read : fields.entries) {
        ListEntry entry;
        entry.number = list.entries.size() + 1;
        entry.key = read.key.text;
        entry.value = read.value.text;
        // try_emplace keeps an existing number, so keys A, B, A get winners 1, 2, 1. The map holds
        // views, hence the text of `read`: `entry` is moved away below.
        entry.winner = firstOfKey.try_emplace(read.key.text, entry.number).first->second;
        list.entries.push_back(std::move(entry));
    }
    const size_t nextEntry = list.entries.size() + 1;
    if (fields.unpairedKey)
        list.unpairedKey =
            ListStop{nextEntry, false, fields.unpairedKey->start, fields.unpairedKey->text.size()};
    if (fields.tooLongField) {
        // A key still waiting for its value means that the over-long field is that value;
        // otherwise it is a key.
        list.tooLongField = ListStop{nextEntry, fields.unpairedKey.has_value(), fields.tooLongField->start,
                                     fields.tooLongField->text.size()};
    }
    return list;
}

std::string EncodeList(const std::vector<ListPair>& entries) {
    std::string bytes = "\xFF\xFE";
    const auto append = [&](std::wstring_view text) {
        for (const wchar_t unit : text) {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>((unit >> 8) & 0xFF);
        }
        // The zero high byte is added as a char, since appending the literal "\0" would add
        // nothing. The pair A, B becomes FF FE 41 00 7C 00 42 00 7C 00. Fields are not escaped, so
        // they must not contain a separator.
        bytes += "|";
        bytes += '\0';
    };
    for (const ListPair& entry : entries) {
        append(entry.key);
        append(entry.value);
    }
    return bytes;
}
