#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

// The INI format as text: reading it into sections, and writing values back into the text the
// player wrote. Pure code, so that it also builds natively for fuzzing.

using IniSection = std::map<std::wstring, std::wstring>;
using IniSections = std::map<std::wstring, IniSection>;

// Removes the characters for which the runtime's isspace holds, testing each UTF-16 code
// unit; units above 255 are never whitespace (isspace's table only covers one byte).
std::wstring TrimWhitespace(std::wstring_view text, bool left, bool right);

// Adds the pairs of an INI text to `sections`. Lines end at LF; a CR before the LF is
// dropped. The first occurrence of a key in a section wins. A leading UTF-8 mark is skipped.
void ParseIniText(std::wstring_view text, IniSections& sections);

// An INI text line by line, as it was read, for a write-back that keeps everything the player
// wrote: comments, blank lines, the order of sections and keys, keys and sections of others,
// spacing, quotes, duplicates and line ends. Only the values set change.
class IniFileText {
  public:
    IniFileText() = default;
    explicit IniFileText(std::wstring_view text);

    // Gives the key its value where the reader takes it from: the key's first line in the
    // section (the section met twice counts as one). Only the value's characters change; the
    // spacing, a comment after it and its quotes stay (a value that must be quoted to read back
    // as it is gets double quotes). A line whose value already reads as `value` stays as it is.
    // A key the section lacks goes on a line of its own ("key = value") after the last pair of
    // the section's first part, or right after its header; a missing section goes at the end of
    // the file. New lines end as the file's first line does (CR LF in a file without one).
    void SetValue(std::wstring_view section, std::wstring_view key, std::wstring_view value);

    // The whole text: as it was read, but for the values set.
    std::wstring Text() const;

  private:
    struct Line {
        std::wstring text; // without its line end
        std::wstring end;  // CR LF, LF, or nothing on the last line
    };
    std::wstring NewLineEnd() const;
    void Insert(size_t index, std::wstring text);

    std::wstring mark_; // a leading UTF-8 mark, given back as it was
    std::vector<Line> lines_;
};

// The file holds 8-bit text; each byte is one character and back, so whatever a file
// holds survives a load and save unchanged.
std::wstring WidenBytes(std::string_view bytes);
std::string NarrowToBytes(std::wstring_view text);
