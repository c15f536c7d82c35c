#pragma once

#include <map>
#include <string>
#include <string_view>

// The INI format as text: parsing into sections and writing them back. Pure code, so that
// it also builds natively for fuzzing.

using IniSection = std::map<std::wstring, std::wstring>;
using IniSections = std::map<std::wstring, IniSection>;

// Removes the characters for which the runtime's isspace holds, testing each UTF-16 code
// unit; units above 255 are never whitespace (isspace's table only covers one byte).
std::wstring TrimWhitespace(std::wstring_view text, bool left, bool right);

// Adds the pairs of an INI text to `sections`. Lines end at LF; a CR before the LF is
// dropped. The first occurrence of a key in a section wins.
void ParseIniText(std::wstring_view text, IniSections& sections);

// The whole document in output form: sorted, " = " between key and value, CR LF line ends.
std::wstring FormatIniText(const IniSections& sections);

// The file holds 8-bit text; each byte is one character and back, so whatever a file
// holds survives a load and save unchanged.
std::wstring WidenBytes(std::string_view bytes);
std::string NarrowToBytes(std::wstring_view text);
