#include "redirect/redirect_list_file.h"

#include "base/module_log.h"
#include "base/win_handle.h"
#include "redirect/redirect_list_text.h"
#include "redirect/redirect_table.h"

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Per kind of problem, the log names this many entries and counts the rest.
constexpr size_t NAMED_PROBLEMS = 10;

// The whole file's bytes in a wide string's storage (the decoding then needs no second buffer),
// and how many there are; reading stops at the first failure, keeping what came. The storage
// is sized once from the file's size, and grows only if the file grows meanwhile.
std::pair<std::wstring, size_t> ReadAllBytes(HANDLE file) {
    std::wstring storage;
    LARGE_INTEGER size{};
    size_t capacity = GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart < (1 << 30)
                          ? static_cast<size_t>(size.QuadPart) + 1
                          : 64 * 1024;
    size_t used = 0;
    for (;;) {
        storage.resize((capacity + sizeof(wchar_t) - 1) / sizeof(wchar_t));
        DWORD read = 0;
        auto* bytes = reinterpret_cast<char*>(storage.data());
        if (!ReadFile(file, bytes + used, static_cast<DWORD>(capacity - used), &read, nullptr) || read == 0)
            break;
        used += read;
        if (used == capacity) capacity *= 2;
    }
    return {std::move(storage), used};
}

// A key the lookup can never match: the lookup key is absolute and upper case.
const wchar_t* WhyKeyNeverMatches(std::wstring_view key) {
    if (key.find_first_of(L"\r\n") != std::wstring_view::npos) return L"it holds a line end";
    const bool absolute =
        (key.size() >= 3 && key[1] == L':' && (key[2] == L'\\' || key[2] == L'/')) ||
        (key.size() >= 2 && (key[0] == L'\\' || key[0] == L'/') && (key[1] == L'\\' || key[1] == L'/'));
    if (!absolute) return L"it is not an absolute path";
    for (const wchar_t c : key) {
        if (c >= L'a' && c <= L'z') return L"it holds lower-case letters";
    }
    return nullptr;
}

unsigned long Count(size_t value) { return static_cast<unsigned long>(value); }

// What the module made of the list, in the words of `vantor-dat check`. `duplicates` holds the
// indices of the entries whose key an earlier entry had.
void LogListDetails(const std::filesystem::path& path, const DecodedRedirectList& decoded,
                    size_t decodedLength, const RedirectListFields& fields,
                    const std::vector<size_t>& duplicates) {
    LogLine(L"redirect list %ls: %lu entries used of %lu read%ls", path.c_str(),
            Count(fields.entries.size() - duplicates.size()), Count(fields.entries.size()),
            decoded.byteOrder == RedirectListByteOrder::BigEndianUnmarked
                ? L" (no byte-order mark: read as big-endian UTF-16)"
                : L"");
    for (size_t i = 0; i < duplicates.size() && i < NAMED_PROBLEMS; ++i) {
        const std::wstring_view key = fields.entries[duplicates[i]].key.text;
        LogLine(L"redirect list entry %lu ignored: an earlier entry has the same key %.*ls",
                Count(duplicates[i] + 1), static_cast<int>(key.size()), key.data());
    }
    if (duplicates.size() > NAMED_PROBLEMS)
        LogLine(L"redirect list: %lu more entries ignored as duplicates",
                Count(duplicates.size() - NAMED_PROBLEMS));
    size_t neverMatching = 0;
    for (size_t i = 0; i < fields.entries.size(); ++i) {
        const std::wstring_view key = fields.entries[i].key.text;
        if (const wchar_t* why = WhyKeyNeverMatches(key); why && ++neverMatching <= NAMED_PROBLEMS)
            LogLine(L"redirect list entry %lu can never match, %ls: %.*ls", Count(i + 1), why,
                    static_cast<int>(key.size()), key.data());
    }
    if (neverMatching > NAMED_PROBLEMS)
        LogLine(L"redirect list: %lu more keys that can never match", Count(neverMatching - NAMED_PROBLEMS));
    if (fields.tooLongField)
        LogLine(L"redirect list: reading stopped at character %lu (after entry %lu): a field longer than %lu "
                L"characters",
                Count(fields.tooLongField->start + 1), Count(fields.entries.size()),
                Count(MAX_REDIRECT_FIELD_LENGTH));
    if (decoded.stop == RedirectListDecodeStop::UnpairedSurrogate)
        LogLine(
            L"redirect list: decoding stopped at character %lu of %lu (after entry %lu): unpaired surrogate "
            L"0x%04X",
            Count(decodedLength + 1), Count(decoded.unitCount), Count(fields.entries.size()),
            decoded.unpairedUnit);
    if (decoded.stop == RedirectListDecodeStop::OddFinalByte)
        LogLine(
            L"redirect list: the file ends in half a character (an odd number of bytes), which is ignored");
    if (fields.unpairedKey && !fields.unpairedKey->text.empty())
        LogLine(L"redirect list: the last key has no replacement and is ignored: %.*ls",
                static_cast<int>(fields.unpairedKey->text.size()), fields.unpairedKey->text.data());
}

} // namespace

void ReadRedirectListFile(const std::filesystem::path& path) {
    // Others may hold the file open for reading or writing; the module never writes it.
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        LogLine(L"redirect list %ls not read: %ls", path.c_str(), SystemErrorText(error).text);
        return;
    }
    auto [storage, byteCount] = ReadAllBytes(file.get());
    DecodedRedirectList decoded = DecodeRedirectListInPlace(std::move(storage), byteCount);
    const size_t decodedLength = decoded.text.size();
    // The table keeps the text, and the keys stay in it rather than being copied out.
    const std::wstring_view text = redirectTable.Keep(std::move(decoded.text));
    const RedirectListFields fields = SplitRedirectList(text);
    std::vector<size_t> duplicates;
    for (size_t i = 0; i < fields.entries.size(); ++i) {
        const RedirectListEntry& entry = fields.entries[i];
        if (!redirectTable.Insert(entry.key.text, std::wstring(entry.value.text))) duplicates.push_back(i);
    }
    if (ModuleLogActive()) LogListDetails(path, decoded, decodedLength, fields, duplicates);
}
