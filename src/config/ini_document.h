#pragma once

#include "config/ini_text.h"

#include <string>

// One INI file held in memory: sections of key/value pairs for the lookups, and the file's own
// text, which a save writes back with nothing changed but the values set.
class IniDocument {
  public:
    IniDocument(std::wstring path, bool load);

    // False when the file cannot be opened or is empty; the document is then empty.
    bool Load();

    // Strips one leading and one trailing quote from the stored value (in the document) and
    // reports it; a missing key, an empty value or a lone quote count as absent. A missing
    // section is created, empty, in memory.
    bool TryGetValue(const std::wstring& section, const std::wstring& key, std::wstring& value);
    std::wstring GetString(const std::wstring& section, const std::wstring& key,
                           const std::wstring& fallback);
    // Whether the key is in the document, whatever its value; creates nothing.
    bool Contains(const std::wstring& section, const std::wstring& key) const;
    // Sets the value for the lookups, and in the file's text where the key stands (or on a new
    // line at the end of its section: see IniFileText::SetValue).
    void SetValue(const std::wstring& section, const std::wstring& key, const std::wstring& value);

    // Replaces the file with its text, as it was read but for the values set. The new content
    // goes to a temporary file beside it first, so a failure half way leaves the old file whole.
    // False when the file cannot be written.
    bool Save();

    std::wstring path;
    IniSections sections;
    IniFileText text;
    // The file was not valid text in the process code page: it is read and written one
    // character per byte, so that its bytes survive.
    bool byteForByte = false;
};
