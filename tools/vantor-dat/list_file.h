#pragma once

#include "redirect/redirect_list_text.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A redirect list read exactly as the module reads it (its own decoder, field reader and
// path order), with what a report on it needs: entry numbers, which entry wins a key, and
// where and why reading ended.

struct ListEntry {
    size_t number = 0; // counted from 1 in file order
    std::wstring key;
    std::wstring value;
    // The entry whose value the module uses for this key: `number` itself, or an earlier
    // entry naming the same file.
    size_t winner = 0;

    bool Wins() const { return winner == number; }
};

// A field at which reading ended: the key or value of entry `entry`.
struct ListStop {
    size_t entry = 0;
    bool inValue = false;
    size_t start = 0;  // in the decoded text
    size_t length = 0; // the field's characters
};

struct ListFile {
    DecodedRedirectList decoded;
    std::vector<ListEntry> entries;
    std::optional<ListStop> unpairedKey; // read, then dropped for want of a value
    std::optional<ListStop> tooLongField;
    // No byte-order mark, but the bytes read as little-endian text (the module reads big-endian).
    bool looksLittleEndianUnmarked = false;
    // No byte-order mark and not one zero byte: 8-bit text (UTF-8 or ANSI), not UTF-16.
    bool looks8Bit = false;
    size_t byteCount = 0;

    // The entry in which a position of the decoded text falls.
    ListStop Locate(size_t position) const;

    // Whether the module reads all of the file as the pairs its writer meant: no wrong encoding,
    // no decoding error, no over-long field. (A blank last field, such as a final line end, is
    // harmless: the module ignores it.)
    bool ReadInFull() const;
    // The last field read without a value, when it holds more than white space.
    bool HasDroppedKey() const;
};

ListFile ReadListFile(std::string_view bytes);

// The bytes of a list holding `entries` as KEY|VALUE| pairs: UTF-16 little-endian behind its
// byte-order mark, as the module reads it.
struct ListPair {
    std::wstring key;
    std::wstring value;
};
std::string EncodeList(const std::vector<ListPair>& entries);
