#pragma once

#include <optional>
#include <string>
#include <string_view>

// UTF-8 for the terminal, the command line and Linux file names; UTF-16 code units (one per
// wchar_t element, as the redirect list holds them) for everything the game sees.

// A lone surrogate, which no valid list field holds, comes out as U+FFFD.
std::string Utf8FromUtf16(std::wstring_view units);

// Empty when `text` is not valid UTF-8.
std::optional<std::wstring> Utf16FromUtf8(std::string_view text);

// A UTF-16 field as a JSON string literal (control characters escaped).
std::string JsonString(std::wstring_view field);
