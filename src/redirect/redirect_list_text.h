#pragma once

#include "redirect/redirect_table.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The redirect list file's content: UTF-16 fields separated by '|', alternating key and
// value, with no line structure. The module reads it with DecodeRedirectListBytes and
// ParseRedirectList; tools that report on a list use the detailed forms below, so they see
// exactly what the module reads.

inline constexpr size_t MAX_REDIRECT_FIELD_LENGTH = 258;

enum class RedirectListByteOrder { BigEndianUnmarked, BigEndianMarked, LittleEndianMarked };

// Why decoding ended before the last byte.
enum class RedirectListDecodeStop { None, UnpairedSurrogate, OddFinalByte };

struct DecodedRedirectList {
    // One element per UTF-16 code unit; a valid surrogate pair stays two elements.
    std::wstring text;
    RedirectListByteOrder byteOrder = RedirectListByteOrder::BigEndianUnmarked;
    RedirectListDecodeStop stop = RedirectListDecodeStop::None;
    // Whole code units in the file after its mark. When decoding stopped at an unpaired
    // surrogate, that unit is the one at `text.size()` and the units from there on are lost.
    size_t unitCount = 0;
    // The unpaired surrogate itself, when that stopped decoding.
    unsigned unpairedUnit = 0;
};

// Decodes the file's bytes. FF FE (little-endian) and FE FF (big-endian) are byte-order
// marks and are skipped; any other start is big-endian text. A decoding error (an unpaired
// surrogate, an odd final byte) ends the text: the result is what came before it.
DecodedRedirectList DecodeRedirectList(std::string_view bytes);
std::wstring DecodeRedirectListBytes(std::string_view bytes);

// The same for a file read straight into `storage`, its first `byteCount` bytes: the text is
// decoded where it stands (no second buffer of the file's size) and followed there by L'\0'.
// `storage` has room for byteCount / 2 + 1 characters. `about.text` stays empty.
struct RedirectListInPlace {
    std::span<wchar_t> text;
    DecodedRedirectList about;
};
RedirectListInPlace DecodeRedirectListInPlace(std::span<wchar_t> storage, size_t byteCount);

// A field as read: its characters and where it starts in the decoded text.
struct RedirectListField {
    std::wstring_view text;
    size_t start = 0;
};

struct RedirectListEntry {
    RedirectListField key;
    RedirectListField value;
};

// The fields of a decoded list as the module reads them (views into the text).
struct RedirectListFields {
    // Every key/value pair read, in file order, duplicates included.
    std::vector<RedirectListEntry> entries;
    // A key read without its value: the last field of the text, or the key before a value
    // that ended the reading. It is dropped.
    std::optional<RedirectListField> unpairedKey;
    // The field longer than MAX_REDIRECT_FIELD_LENGTH at which reading stopped for good (its
    // text runs up to the next '|' or the end).
    std::optional<RedirectListField> tooLongField;
};

RedirectListFields SplitRedirectList(std::wstring_view text);

// Inserts the text's key/value pairs into `table` (the first value of a key stays). A
// trailing key without a value is dropped; reading stops for good at a field longer than
// MAX_REDIRECT_FIELD_LENGTH, keeping the pairs before it.
void ParseRedirectList(std::wstring_view text, RedirectTable& table);
// How a reading ended, for a reader that saw the entries one by one.
struct RedirectListEnds {
    size_t entryCount = 0; // pairs read, duplicates included
    std::optional<RedirectListField> unpairedKey;
    std::optional<RedirectListField> tooLongField;
};
// Called with each pair read, its index in file order and whether its key was new to the table.
using RedirectEntryVisitor = std::function<void(size_t index, const RedirectListEntry& entry, bool inserted)>;

// The same for a text that `table` keeps and that is followed by L'\0' (as
// DecodeRedirectListInPlace leaves it): each value is ended in place, its '|' overwritten by
// L'\0', and the table stores keys and values where they stand. The module's log learns what was
// read through `visit`, so no list of the entries is built.
RedirectListEnds ParseRedirectListInPlace(std::span<wchar_t> text, RedirectTable& table,
                                          const RedirectEntryVisitor& visit = {});
