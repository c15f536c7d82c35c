#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Number text of the position files, independent of the C locale that attach sets.

// General notation with 6 significant digits, as a standard output stream writes a float
// by default: '100', '-123.457', '1.5e+07', '1.2e-05'.
std::string FormatPositionNumber(float value);

// Whitespace as the C locale knows it: space, tab, LF, VT, FF, CR.
// Inline: a list of thousands of lines asks for every character between its numbers.
inline bool IsTextSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline size_t SkipTextSpace(std::string_view text, size_t offset) {
    while (offset < text.size() && IsTextSpace(text[offset])) ++offset;
    return offset;
}

// Skips whitespace at `offset`, then reads an optional sign, digits with an optional
// fraction and an optional exponent, correctly rounded to float. `offset` moves past the
// characters taken. False when no number stands there or it is too large for a float; a
// number too small for a float reads as zero.
bool ReadPositionNumber(std::string_view text, size_t& offset, float& value);

// Skips whitespace, then reads an unsigned 16-bit number in hexadecimal digits with an
// optional "0x" or "0X" prefix. False when no digit stands there or the number exceeds
// 0xFFFF.
bool ReadHexadecimalAngle(std::string_view text, size_t& offset, uint16_t& value);
