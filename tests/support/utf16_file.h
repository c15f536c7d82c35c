#pragma once

#include <string>
#include <string_view>

// The bytes of a UTF-16 little-endian file behind its byte-order mark, as a redirect list is
// usually saved.
inline std::string Utf16LittleEndianFile(std::wstring_view text) {
    std::string bytes = "\xFF\xFE";
    for (const wchar_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}
