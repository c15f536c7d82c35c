#include "config/ini_document.h"

#include "base/file_replace.h"

#include <filesystem>
#include <fstream>
#include <iterator>

IniDocument::IniDocument(std::wstring path, bool load) : path(std::move(path)) {
    if (load) Load();
}

bool IniDocument::Load() {
    sections.clear();
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    if (!file) return false;
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.empty()) return false;
    ParseIniText(WidenBytes(bytes), sections);
    return true;
}

bool IniDocument::TryGetValue(const std::wstring& section, const std::wstring& key, std::wstring& value) {
    IniSection& pairs = sections[section];
    auto found = pairs.find(key);
    if (found == pairs.end()) return false;

    std::wstring& stored = found->second;
    auto isQuote = [](wchar_t c) { return c == L'"' || c == L'\''; };
    if (stored.empty()) return false;
    if (isQuote(stored.front())) stored.erase(0, 1);
    if (stored.empty()) return false;
    if (isQuote(stored.back())) stored.pop_back();

    value = stored;
    return true;
}

std::wstring IniDocument::GetString(const std::wstring& section, const std::wstring& key,
                                    const std::wstring& fallback) {
    std::wstring value;
    return TryGetValue(section, key, value) ? value : fallback;
}

void IniDocument::SetValue(const std::wstring& section, const std::wstring& key, const std::wstring& value) {
    sections[section][key] = value;
}

bool IniDocument::Save() { return ReplaceFileContent(path, NarrowToBytes(FormatIniText(sections))); }
