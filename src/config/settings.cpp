#include "config/settings.h"

#include "config/decimal_text.h"

#include <windows.h>

namespace {

constexpr uint32_t MAX_FONT_SIZE = 64;

// Values are judged as 8-bit text in the process code page; one that does not convert
// counts as empty.
std::string ToAnsi(const std::wstring& value) {
    if (value.empty()) return {};
    int size = WideCharToMultiByte(CP_ACP, 0, value.data(), static_cast<int>(value.size()), nullptr, 0, nullptr,
                                   nullptr);
    if (size <= 0) return {};
    std::string text(static_cast<size_t>(size), '\0');
    if (WideCharToMultiByte(CP_ACP, 0, value.data(), static_cast<int>(value.size()), text.data(), size, nullptr,
                            nullptr) != size) {
        return {};
    }
    return text;
}

} // namespace

void ReadBool(IniDocument& document, const std::wstring& section, const std::wstring& key, bool& target) {
    std::wstring value;
    if (document.TryGetValue(section, key, value)) target = ToAnsi(value) == "1";
}

void ReadUnsigned(IniDocument& document, const std::wstring& section, const std::wstring& key, uint32_t& target) {
    std::wstring value;
    if (document.TryGetValue(section, key, value)) target = ParseUnsignedDecimal(ToAnsi(value));
}

void WriteBool(IniDocument& document, const std::wstring& section, const std::wstring& key, bool value) {
    document.SetValue(section, key, value ? L"1" : L"0");
}

void WriteUnsigned(IniDocument& document, const std::wstring& section, const std::wstring& key, uint32_t value) {
    document.SetValue(section, key, std::to_wstring(value));
}

void Settings::Load(const std::wstring& path) {
    iniPath = path;
    IniDocument document(iniPath, true);

    ReadBool(document, MAIN_SECTION, L"Enabled", Enabled);
    ReadBool(document, MAIN_SECTION, L"ValidateEXE", ValidateEXE);
    if (std::wstring value; document.TryGetValue(MAIN_SECTION, L"CurrentIndex", value)) {
        CurrentIndex = ParseSignedDecimal(ToAnsi(value));
    }
    PositionsFilePath = document.GetString(MAIN_SECTION, L"PositionsFilePath", PositionsFilePath);
    ReadBool(document, MAIN_SECTION, L"SkipFE", SkipFE);
    ReadBool(document, MAIN_SECTION, L"Windowed", Windowed);
    ReadUnsigned(document, UI_SECTION, L"FontSize1", FontSize1);
    ReadUnsigned(document, UI_SECTION, L"FontSize2", FontSize2);

    if (FontSize1 == 0 || FontSize1 > MAX_FONT_SIZE) FontSize1 = 14;
    if (FontSize2 == 0 || FontSize2 > MAX_FONT_SIZE) FontSize2 = 32;
}

void Settings::Save() {
    IniDocument document(iniPath, true);
    WriteBool(document, MAIN_SECTION, L"Enabled", Enabled);
    WriteBool(document, MAIN_SECTION, L"ValidateEXE", ValidateEXE);
    document.SetValue(MAIN_SECTION, L"CurrentIndex", std::to_wstring(CurrentIndex));
    document.SetValue(MAIN_SECTION, L"PositionsFilePath", PositionsFilePath);
    WriteBool(document, MAIN_SECTION, L"SkipFE", SkipFE);
    WriteBool(document, MAIN_SECTION, L"Windowed", Windowed);
    WriteUnsigned(document, UI_SECTION, L"FontSize1", FontSize1);
    WriteUnsigned(document, UI_SECTION, L"FontSize2", FontSize2);
    document.Save();
}
