#pragma once

#include "config/ini_document.h"

#include <cstdint>
#include <string>

// The user's options, read from "Vantor.ini" at attach and written back at detach.
// Fields carry their INI key names. Load writes each value and where it came from to the
// module log.
class Settings {
  public:
    void Load(const std::wstring& path);
    void Save();

    std::wstring iniPath;
    int32_t CurrentIndex = 0;
    std::wstring PositionsFilePath = L"GamePositions.txt";
    bool SkipFE = false;
    bool Enabled = true;
    bool Windowed = false;
    bool ValidateEXE = true;
    uint32_t FontSize1 = 14;
    uint32_t FontSize2 = 32;
    // Writes every open that reaches the file-open hook to "MODS\Vantor-opens.log".
    bool TraceFileOpens = false;
    // Follows "MODS\Vantor.dat" while the game runs: a change of the redirect list is used for the
    // opens that follow.
    bool ReloadRedirectList = false;
};

inline constexpr wchar_t MAIN_SECTION[] = L"MAIN";
inline constexpr wchar_t UI_SECTION[] = L"UI";
inline constexpr wchar_t DEBUG_SECTION[] = L"DEBUG";

// Value readers leave the target unchanged when the key is absent.
void ReadBool(IniDocument& document, const std::wstring& section, const std::wstring& key, bool& target);
void ReadUnsigned(IniDocument& document, const std::wstring& section, const std::wstring& key,
                  uint32_t& target);
void WriteBool(IniDocument& document, const std::wstring& section, const std::wstring& key, bool value);
void WriteUnsigned(IniDocument& document, const std::wstring& section, const std::wstring& key,
                   uint32_t value);
