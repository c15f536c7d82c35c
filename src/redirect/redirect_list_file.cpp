#include "redirect/redirect_list_file.h"

#include "base/module_log.h"
#include "base/win_handle.h"
#include "redirect/create_file_hook.h"
#include "redirect/published_redirect_table.h"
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

uint64_t FileTimeValue(const FILETIME& time) {
    return static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

RedirectListStamp StampOf(DWORD sizeHigh, DWORD sizeLow, const FILETIME& lastWrite, const FILETIME& created) {
    return {true, static_cast<uint64_t>(sizeHigh) << 32 | sizeLow, FileTimeValue(lastWrite),
            FileTimeValue(created)};
}

// The stamp of an open file, or one that does not exist when the system does not say.
RedirectListStamp StampOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info)) return {};
    return StampOf(info.nFileSizeHigh, info.nFileSizeLow, info.ftLastWriteTime, info.ftCreationTime);
}

// Others may hold the list open for reading or writing, or rename another file over it (as
// vantor-dat does); the module never writes it. Not through the file-open hook: the list is no
// open of the game's.
FileHandle OpenList(const std::filesystem::path& path) {
    return FileHandle(realCreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// A reread whose open just failed. A list gone since it was looked at is a change the next look
// sees; a sharing violation means another program has it open for writing (or for itself alone).
RedirectListReread FailedOpen() {
    RedirectListReread reread;
    reread.error = GetLastError();
    if (reread.error == ERROR_FILE_NOT_FOUND || reread.error == ERROR_PATH_NOT_FOUND)
        reread.outcome = RedirectListReread::CHANGED;
    else
        reread.outcome = reread.error == ERROR_SHARING_VIOLATION ? RedirectListReread::HELD_FOR_WRITING
                                                                 : RedirectListReread::UNREADABLE;
    return reread;
}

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

// The list as the module reads it, into `table`, and what the log says of it.
struct ListReading {
    DecodedRedirectList about;
    size_t decodedLength = 0;
    RedirectListEnds ends;
    ListDetails details;

    size_t UsedCount() const { return ends.entryCount - details.duplicates.count; }
    const wchar_t* ByteOrderNote() const {
        return about.byteOrder == RedirectListByteOrder::BigEndianUnmarked
                   ? L" (no byte-order mark: read as big-endian UTF-16)"
                   : L"";
    }
};

ListReading ReadList(HANDLE file, RedirectTable& table) {
    FileBytes read = ReadAllBytes(file);
    // The table keeps the text; keys and replacements stay in it rather than being copied out.
    const std::span<wchar_t> storage = table.Keep(std::move(read.storage), read.characters);
    const RedirectListInPlace decoded = DecodeRedirectListInPlace(storage, read.byteCount);
    ListReading reading;
    reading.about = decoded.about;
    reading.decodedLength = decoded.text.size();
    RedirectEntryVisitor see;
    if (ModuleLogActive())
        see = [&](size_t index, const RedirectListEntry& entry, bool inserted) {
            reading.details.See(index, entry, inserted);
        };
    reading.ends = ParseRedirectListInPlace(decoded.text, table, see);
    return reading;
}

// The lines after the first: what keeps entries of the list from working, and where reading stopped.
void LogListDetails(const ListReading& reading) {
    const DecodedRedirectList& decoded = reading.about;
    const RedirectListEnds& ends = reading.ends;
    const ListDetails& details = reading.details;
    const size_t decodedLength = reading.decodedLength;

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

bool LookAtRedirectList(const std::filesystem::path& path, RedirectListStamp& stamp, DWORD& error) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        error = GetLastError();
        stamp = {};
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    stamp = StampOf(data.nFileSizeHigh, data.nFileSizeLow, data.ftLastWriteTime, data.ftCreationTime);
    return true;
}

RedirectListStamp ReadRedirectListFile(const std::filesystem::path& path) {
    FileHandle file = OpenList(path);
    if (!file) {
        const DWORD error = GetLastError();
        LogLine(L"Redirect list %ls not read, so no file is redirected: %ls", path.c_str(),
                SystemErrorText(error).text);
        return {};
    }
    const RedirectListStamp stamp = StampOf(file.get());
    const ListReading reading = ReadList(file.get(), publishedRedirectTable.Current());
    if (ModuleLogActive()) {
        LogLine(L"Redirect list %ls: %ls used of %lu read%ls", path.c_str(),
                CountText(Count(reading.UsedCount()), L"entry", L"entries").text,
                Count(reading.ends.entryCount), reading.ByteOrderNote());
        LogListDetails(reading);
    }
    return stamp;
}

RedirectListReread ReadRedirectListAgain(const std::filesystem::path& path, const RedirectListStamp& expected,
                                         const RedirectTable& before) {
    {
        // An open that does not share writing fails while another program has the file open for
        // writing. Held only for this moment: the read below shares everything.
        FileHandle probe(realCreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!probe) return FailedOpen();
    }
    FileHandle file = OpenList(path);
    if (!file) return FailedOpen();
    // The file read is the one looked at, and it did not change while it was read.
    RedirectListReread reread;
    reread.outcome = RedirectListReread::CHANGED;
    if (StampOf(file.get()) != expected) return reread;
    auto table = std::make_unique<RedirectTable>();
    const ListReading reading = ReadList(file.get(), *table);
    if (StampOf(file.get()) != expected) return reread;
    if (ModuleLogActive()) {
        const RedirectTableChanges changes = CompareRedirectTables(before, *table);
        LogLine(
            L"Redirect list %ls read again after a change: %ls used of %lu read%ls; against the list before, "
            L"%ls added, %ls removed, %ls changed",
            path.c_str(), CountText(Count(reading.UsedCount()), L"entry", L"entries").text,
            Count(reading.ends.entryCount), reading.ByteOrderNote(),
            CountText(Count(changes.added), L"entry", L"entries").text,
            CountText(Count(changes.removed), L"entry", L"entries").text,
            CountText(Count(changes.changed), L"entry", L"entries").text);
        LogListDetails(reading);
    }
    reread.outcome = RedirectListReread::READ;
    reread.table = std::move(table);
    return reread;
}
