#include "config/ini_document.h"

#include "base/file_replace.h"
#include "base/whole_file.h"

#include <windows.h>

#include <optional>

namespace {

// The file is 8-bit text in the process code page, as the player's editor wrote it: a path
// with letters beyond ASCII must name the file the player typed. A file that is not valid text
// in the code page (or would not come back the same) is taken byte for byte instead, and
// written back the same way, so that whatever the file holds survives a load and a save.
std::optional<std::wstring> DecodeCodePage(std::string_view bytes) {
    if (bytes.empty()) return std::wstring();
    const int length = static_cast<int>(bytes.size());
    const int size = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
    if (size <= 0) return std::nullopt;
    std::wstring text(static_cast<size_t>(size), L'\0');
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), length, text.data(), size) != size)
        return std::nullopt;
    return text;
}

std::optional<std::string> EncodeCodePage(std::wstring_view text) {
    if (text.empty()) return std::string();
    const int length = static_cast<int>(text.size());
    // UTF-8 takes no default character and needs no best-fit guard: it encodes every valid text.
    const bool utf8 = GetACP() == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* defaultUsed = utf8 ? nullptr : &usedDefault;
    const int size =
        WideCharToMultiByte(CP_ACP, flags, text.data(), length, nullptr, 0, nullptr, defaultUsed);
    if (size <= 0 || usedDefault) return std::nullopt;
    std::string bytes(static_cast<size_t>(size), '\0');
    if (WideCharToMultiByte(CP_ACP, flags, text.data(), length, bytes.data(), size, nullptr, defaultUsed) !=
            size ||
        usedDefault)
        return std::nullopt;
    return bytes;
}

std::wstring DecodeSettingsText(std::string_view bytes, bool& byteForByte) {
    auto text = DecodeCodePage(bytes);
    byteForByte = !text || EncodeCodePage(*text) != bytes;
    return byteForByte ? WidenBytes(bytes) : *text;
}

std::string EncodeSettingsText(std::wstring_view text, bool byteForByte) {
    if (!byteForByte) {
        if (auto bytes = EncodeCodePage(text)) return *bytes;
    }
    return NarrowToBytes(text);
}

} // namespace

IniDocument::IniDocument(std::wstring path, bool load) : path(std::move(path)) {
    if (load) Load();
}

bool IniDocument::Load() {
    sections.clear();
    text = IniFileText();
    byteForByte = false;
    std::string bytes;
    if (!ReadWholeTextFile(path, bytes) || bytes.empty()) return false;
    const std::wstring decoded = DecodeSettingsText(bytes, byteForByte);
    ParseIniText(decoded, sections);
    text = IniFileText(decoded);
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

bool IniDocument::Contains(const std::wstring& section, const std::wstring& key) const {
    const auto found = sections.find(section);
    return found != sections.end() && found->second.contains(key);
}

void IniDocument::SetValue(const std::wstring& section, const std::wstring& key, const std::wstring& value) {
    sections[section][key] = value;
    text.SetValue(section, key, value);
}

bool IniDocument::Save() { return ReplaceFileContent(path, EncodeSettingsText(text.Text(), byteForByte)); }
