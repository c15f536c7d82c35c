#include "redirect/redirect_list_file.h"

#include "base/module_log.h"
#include "base/win_handle.h"
#include "redirect/redirect_list_text.h"
#include "redirect/redirect_table.h"
#include "redirect/unit_scan.h"

#include <windows.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Per kind of problem, the log names this many entries and counts the rest.
constexpr size_t NAMED_PROBLEMS = 10;

// The whole file's bytes in wide characters' storage (the decoding then needs no second buffer),
// with room for one character more. Reading stops at the first failure, keeping what came. The
// storage is sized once from the file's size and grows only if the file grows meanwhile; only
// what was read is used.
struct FileBytes {
    std::unique_ptr<wchar_t[]> storage;
    size_t characters = 0;
    size_t byteCount = 0;
};

// A read into fresh pages costs far more (under Wine, about three times the read) than touching
// each page first and reading into pages that are there.
void TouchPages(wchar_t* storage, size_t characters) {
    constexpr size_t PAGE_CHARACTERS = 4096 / sizeof(wchar_t);
    for (size_t i = 0; i < characters; i += PAGE_CHARACTERS) storage[i] = L'\0';
}

FileBytes ReadAllBytes(HANDLE file) {
    FileBytes read;
    LARGE_INTEGER size{};
    size_t capacity = GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart < (1 << 30)
                          ? static_cast<size_t>(size.QuadPart) + 1
                          : 64 * 1024;
    for (;;) {
        if (const size_t characters = capacity / 2 + 1; characters > read.characters) {
            auto larger = std::make_unique_for_overwrite<wchar_t[]>(characters);
            TouchPages(larger.get(), characters);
            if (read.byteCount > 0) std::memcpy(larger.get(), read.storage.get(), read.byteCount);
            read.storage = std::move(larger);
            read.characters = characters;
        }
        DWORD count = 0;
        auto* bytes = reinterpret_cast<char*>(read.storage.get());
        const auto asked = static_cast<DWORD>(capacity - read.byteCount);
        if (!ReadFile(file, bytes + read.byteCount, asked, &count, nullptr) || count == 0) break;
        read.byteCount += count;
        // A file gives all it holds: less than asked is its end, and asking again would only
        // cost another call (a server round trip under Wine).
        if (count < asked) break;
        capacity *= 2;
    }
    return read;
}

// A key the lookup can never match: the lookup key is absolute and upper case.
const wchar_t* WhyKeyNeverMatches(std::wstring_view key) {
    // One pass over the key: a list of thousands is checked at every start.
    const KeyUnitFlags flags = ScanKeyUnits(key.data(), key.size());
    if (flags.lineEnd) return L"it holds a line end";
    const bool absolute =
        (key.size() >= 3 && key[1] == L':' && (key[2] == L'\\' || key[2] == L'/')) ||
        (key.size() >= 2 && (key[0] == L'\\' || key[0] == L'/') && (key[1] == L'\\' || key[1] == L'/'));
    if (!absolute) return L"it is not an absolute path";
    return flags.lowerCase ? L"it holds lower-case letters" : nullptr;
}

unsigned long Count(size_t value) { return static_cast<unsigned long>(value); }

// Entries of one kind of problem: the first NAMED_PROBLEMS, and how many there are in all.
struct Named {
    struct Entry {
        size_t index;
        std::wstring_view key;
        const wchar_t* why;
    };
    std::vector<Entry> first;
    size_t count = 0;

    void Add(size_t index, std::wstring_view key, const wchar_t* why = nullptr) {
        if (count++ < NAMED_PROBLEMS) first.push_back({index, key, why});
    }
};

// What the module made of the list, in the words of `vantor-dat check`, gathered while it is read.
struct ListDetails {
    Named duplicates;
    Named neverMatching;

    void See(size_t index, const RedirectListEntry& entry, bool inserted) {
        if (!inserted) duplicates.Add(index, entry.key.text);
        if (const wchar_t* why = WhyKeyNeverMatches(entry.key.text))
            neverMatching.Add(index, entry.key.text, why);
    }
};

void LogListDetails(const std::filesystem::path& path, const DecodedRedirectList& decoded,
                    size_t decodedLength, const RedirectListEnds& ends, const ListDetails& details) {
    LogLine(L"Redirect list %ls: %ls used of %lu read%ls", path.c_str(),
            CountText(Count(ends.entryCount - details.duplicates.count), L"entry", L"entries").text,
            Count(ends.entryCount),
            decoded.byteOrder == RedirectListByteOrder::BigEndianUnmarked
                ? L" (no byte-order mark: read as big-endian UTF-16)"
                : L"");
    for (const Named::Entry& entry : details.duplicates.first)
        LogLine(L"Redirect list entry %lu ignored: an earlier entry has the same key %.*ls",
                Count(entry.index + 1), static_cast<int>(entry.key.size()), entry.key.data());
    if (details.duplicates.count > NAMED_PROBLEMS)
        LogLine(
            L"Redirect list: %ls ignored as an earlier entry has the same key",
            CountText(Count(details.duplicates.count - NAMED_PROBLEMS), L"more entry", L"more entries").text);
    for (const Named::Entry& entry : details.neverMatching.first)
        LogLine(L"Redirect list entry %lu can never match, as %ls: %.*ls", Count(entry.index + 1), entry.why,
                static_cast<int>(entry.key.size()), entry.key.data());
    if (details.neverMatching.count > NAMED_PROBLEMS)
        LogLine(
            L"Redirect list: %ls can never match",
            CountText(Count(details.neverMatching.count - NAMED_PROBLEMS), L"more key", L"more keys").text);
    if (ends.tooLongField)
        LogLine(L"Redirect list: reading stopped at character %lu, after %ls, at a field longer than %lu "
                L"characters: what follows is not used",
                Count(ends.tooLongField->start + 1),
                CountText(Count(ends.entryCount), L"entry", L"entries").text,
                Count(MAX_REDIRECT_FIELD_LENGTH));
    if (decoded.stop == RedirectListDecodeStop::UnpairedSurrogate)
        LogLine(
            L"Redirect list: reading stopped at character %lu of %lu, after %ls, at half of a UTF-16 pair "
            L"(unpaired surrogate 0x%04X): what follows is not used",
            Count(decodedLength + 1), Count(decoded.unitCount),
            CountText(Count(ends.entryCount), L"entry", L"entries").text, decoded.unpairedUnit);
    if (decoded.stop == RedirectListDecodeStop::OddFinalByte)
        LogLine(
            L"Redirect list: the file ends in half a character (an odd number of bytes), which is ignored");
    if (ends.unpairedKey && !ends.unpairedKey->text.empty())
        LogLine(L"Redirect list: the last key has no replacement and is ignored: %.*ls",
                static_cast<int>(ends.unpairedKey->text.size()), ends.unpairedKey->text.data());
}

} // namespace

void ReadRedirectListFile(const std::filesystem::path& path) {
    // Others may hold the file open for reading or writing; the module never writes it.
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        LogLine(L"Redirect list %ls not read, so no file is redirected: %ls", path.c_str(),
                SystemErrorText(error).text);
        return;
    }
    FileBytes read = ReadAllBytes(file.get());
    // The table keeps the text; keys and replacements stay in it rather than being copied out.
    const std::span<wchar_t> storage = redirectTable.Keep(std::move(read.storage), read.characters);
    const RedirectListInPlace decoded = DecodeRedirectListInPlace(storage, read.byteCount);
    const size_t decodedLength = decoded.text.size();
    ListDetails details;
    RedirectEntryVisitor see;
    if (ModuleLogActive())
        see = [&](size_t index, const RedirectListEntry& entry, bool inserted) {
            details.See(index, entry, inserted);
        };
    const RedirectListEnds ends = ParseRedirectListInPlace(decoded.text, redirectTable, see);
    if (ModuleLogActive()) LogListDetails(path, decoded.about, decodedLength, ends, details);
}
