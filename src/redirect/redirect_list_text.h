#pragma once

#include "redirect/redirect_table.h"

#include <cstddef>
#include <string>
#include <string_view>

// The redirect list file's content: UTF-16 fields separated by '|', alternating key and
// value, with no line structure.

inline constexpr size_t MAX_REDIRECT_FIELD_LENGTH = 258;

// Decodes the file's bytes. FF FE (little-endian) and FE FF (big-endian) are byte-order
// marks and are skipped; any other start is big-endian text. A decoding error (an unpaired
// surrogate, an odd final byte) ends the text: the result is what came before it. Each
// element holds one UTF-16 code unit; a valid surrogate pair stays two elements.
std::wstring DecodeRedirectListBytes(std::string_view bytes);

// Inserts the text's key/value pairs into `table` (the first value of a key stays). A
// trailing key without a value is dropped; reading stops for good at a field longer than
// MAX_REDIRECT_FIELD_LENGTH, keeping the pairs before it.
void ParseRedirectList(std::wstring_view text, RedirectTable& table);
