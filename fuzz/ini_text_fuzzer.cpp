// Feeds arbitrary bytes to the INI reader and to the write-back: with nothing set, the text
// comes back as it was; with values set, the reader finds them and every other pair as before.
#include "config/ini_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// The value as a lookup gives it: one quote off each end.
std::wstring Unquoted(std::wstring value) {
    if (!value.empty() && (value.front() == L'"' || value.front() == L'\'')) value.erase(0, 1);
    if (!value.empty() && (value.back() == L'"' || value.back() == L'\'')) value.pop_back();
    return value;
}

struct Setting {
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* value;
};
constexpr Setting SET[] = {
    {L"MAIN", L"CurrentIndex", L"42"}, {L"UI", L"FontSize1", L"9"}, {L"", L"loose", L"x"}};

bool IsSet(const std::wstring& section, const std::wstring& key) {
    for (const Setting& set : SET) {
        if (section == set.section && key == set.key) return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::wstring text = WidenBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    Check(NarrowToBytes(text).size() == size);
    IniSections sections;
    ParseIniText(text, sections);
    Check(IniFileText(text).Text() == text);

    IniFileText edited(text);
    for (const Setting& set : SET) edited.SetValue(set.section, set.key, set.value);
    IniSections after;
    ParseIniText(edited.Text(), after);
    for (const Setting& set : SET) Check(Unquoted(after[set.section][set.key]) == set.value);
    for (const auto& [name, pairs] : sections) {
        for (const auto& [key, value] : pairs) Check(IsSet(name, key) || after[name][key] == value);
    }
    for (const auto& [name, pairs] : after) {
        for (const auto& [key, value] : pairs) Check(IsSet(name, key) || sections[name].contains(key));
    }
    return 0;
}
