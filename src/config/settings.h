#pragma once

#include "config/ini_document.h"

#include <cstdint>
#include <string>

// The user's options, read from "Vantor.ini" at attach and written back at detach.
// Fields carry their INI key names.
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
};

inline constexpr wchar_t MAIN_SECTION[] = L"MAIN";
inline constexpr wchar_t UI_SECTION[] = L"UI";

// Value readers leave the target unchanged when the key is absent.
void ReadBool(IniDocument& document, const std::wstring& section, const std::wstring& key, bool& target);
void ReadUnsigned(IniDocument& document, const std::wstring& section, const std::wstring& key, uint32_t& target);
void WriteBool(IniDocument& document, const std::wstring& section, const std::wstring& key, bool value);
void WriteUnsigned(IniDocument& document, const std::wstring& section, const std::wstring& key, uint32_t value);
