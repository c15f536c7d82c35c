#include "config/settings.h"

#include "base/module_log.h"
#include "config/decimal_text.h"

#include <windows.h>

namespace {

constexpr uint32_t MAX_FONT_SIZE = 64;

// Values are judged as 8-bit text in the process code page; one that does not convert
// counts as empty.
std::string ToAnsi(const std::wstring& value) {
    if (value.empty()) return {};
    int size = WideCharToMultiByte(CP_ACP, 0, value.data(), static_cast<int>(value.size()), nullptr, 0,
                                   nullptr, nullptr);
    if (size <= 0) return {};
    std::string text(static_cast<size_t>(size), '\0');
    if (WideCharToMultiByte(CP_ACP, 0, value.data(), static_cast<int>(value.size()), text.data(), size,
                            nullptr, nullptr) != size) {
        return {};
    }
    return text;
}

} // namespace

void ReadBool(IniDocument& document, const std::wstring& section, const std::wstring& key, bool& target) {
    std::wstring value;
    if (document.TryGetValue(section, key, value)) target = ToAnsi(value) == "1";
}

void ReadUnsigned(IniDocument& document, const std::wstring& section, const std::wstring& key,
                  uint32_t& target) {
    std::wstring value;
    if (document.TryGetValue(section, key, value)) target = ParseUnsignedDecimal(ToAnsi(value));
}

void WriteBool(IniDocument& document, const std::wstring& section, const std::wstring& key, bool value) {
    document.SetValue(section, key, value ? L"1" : L"0");
}

void WriteUnsigned(IniDocument& document, const std::wstring& section, const std::wstring& key,
                   uint32_t value) {
    document.SetValue(section, key, std::to_wstring(value));
}

namespace {

// Where a loaded value came from, for the module log.
class ValueSources {
  public:
    explicit ValueSources(IniDocument& document) : document_(document) {}

    // The key's text, looked up once (a lookup strips quotes in the document); none when absent.
    const std::wstring* Find(const wchar_t* section, const wchar_t* key) {
        found_ = document_.TryGetValue(section, key, text_);
        return found_ ? &text_ : nullptr;
    }

    // The last key looked up, now holding `value`. `valid` tells whether its text read as
    // written; `replaced` whether the value is a default put in place of what the file held.
    void Report(const wchar_t* section, const wchar_t* key, const std::wstring& value, bool valid = true,
                bool replaced = false) const {
        if (!ModuleLogActive()) return;
        if (!found_) {
            LogLine(L"Setting [%ls] %ls = %ls (the default: the file does not set it)", section, key,
                    value.c_str());
        } else if (valid && !replaced) {
            LogLine(L"Setting [%ls] %ls = %ls (from the file)", section, key, value.c_str());
        } else {
            LogLine(L"Setting [%ls] %ls = %ls: the file holds \"%ls\", which is not a valid value, so %ls",
                    section, key, value.c_str(), text_.c_str(),
                    replaced ? L"the default is used" : L"it reads as the value shown");
        }
    }

  private:
    IniDocument& document_;
    std::wstring text_;
    bool found_ = false;
};

std::wstring BoolText(bool value) { return value ? L"1" : L"0"; }

// The rule of ReadBool, noting whether the text was one of the two values.
void LoadBool(ValueSources& sources, const wchar_t* section, const wchar_t* key, bool& target) {
    bool valid = true;
    if (const std::wstring* text = sources.Find(section, key)) {
        const std::string ansi = ToAnsi(*text);
        target = ansi == "1";
        valid = ansi == "1" || ansi == "0";
    }
    sources.Report(section, key, BoolText(target), valid);
}

// The rule of ReadUnsigned, then the font size clamp.
void LoadFontSize(ValueSources& sources, const wchar_t* key, uint32_t& target, uint32_t fallback) {
    bool valid = true;
    if (const std::wstring* text = sources.Find(UI_SECTION, key)) {
        const std::string ansi = ToAnsi(*text);
        target = ParseUnsignedDecimal(ansi);
        valid = ansi == std::to_string(target);
    }
    const bool replaced = target == 0 || target > MAX_FONT_SIZE;
    if (replaced) target = fallback;
    sources.Report(UI_SECTION, key, std::to_wstring(target), valid && !replaced, replaced);
}

// A modder's switch is written only once someone has set it, or it is in the file already, so
// a default file holds the player's settings alone.
void WriteModderSwitch(IniDocument& document, const std::wstring& section, const std::wstring& key,
                       bool value) {
    if (value || document.Contains(section, key)) WriteBool(document, section, key, value);
}

} // namespace

void Settings::Load(const std::wstring& path) {
    iniPath = path;
    IniDocument document(iniPath, true);
    ValueSources sources(document);

    LoadBool(sources, MAIN_SECTION, L"Enabled", Enabled);
    LoadBool(sources, MAIN_SECTION, L"ValidateEXE", ValidateEXE);
    if (const std::wstring* text = sources.Find(MAIN_SECTION, L"CurrentIndex")) {
        const std::string ansi = ToAnsi(*text);
        CurrentIndex = ParseSignedDecimal(ansi);
        sources.Report(MAIN_SECTION, L"CurrentIndex", std::to_wstring(CurrentIndex),
                       ansi == std::to_string(CurrentIndex));
    } else {
        sources.Report(MAIN_SECTION, L"CurrentIndex", std::to_wstring(CurrentIndex));
    }
    if (const std::wstring* text = sources.Find(MAIN_SECTION, L"PositionsFilePath"))
        PositionsFilePath = *text;
    sources.Report(MAIN_SECTION, L"PositionsFilePath", PositionsFilePath);
    LoadBool(sources, MAIN_SECTION, L"SkipFE", SkipFE);
    LoadBool(sources, MAIN_SECTION, L"Windowed", Windowed);
    LoadFontSize(sources, L"FontSize1", FontSize1, 14);
    LoadFontSize(sources, L"FontSize2", FontSize2, 32);
    LoadBool(sources, DEBUG_SECTION, L"TraceFileOpens", TraceFileOpens);
    LoadBool(sources, DEBUG_SECTION, L"ReloadRedirectList", ReloadRedirectList);
}

// Each value goes where the file has it, changed only if it reads otherwise; the keys the file
// lacks are added in this order.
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
    WriteModderSwitch(document, DEBUG_SECTION, L"TraceFileOpens", TraceFileOpens);
    WriteModderSwitch(document, DEBUG_SECTION, L"ReloadRedirectList", ReloadRedirectList);
    document.Save();
}
