#include "redirect/redirect_list_file.h"

#include "base/win_handle.h"
#include "redirect/redirect_list_text.h"
#include "redirect/redirect_table.h"

#include <windows.h>

#include <cstring>
#include <memory>
#include <utility>

namespace {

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
        if (!ReadFile(file, bytes + read.byteCount, static_cast<DWORD>(capacity - read.byteCount), &count,
                      nullptr) ||
            count == 0)
            break;
        read.byteCount += count;
        if (read.byteCount == capacity) capacity *= 2;
    }
    return read;
}

} // namespace

void ReadRedirectListFile(const std::filesystem::path& path) {
    // Others may hold the file open for reading or writing; the module never writes it.
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    FileBytes read = ReadAllBytes(file.get());
    // The table keeps the text; keys and replacements stay in it rather than being copied out.
    const std::span<wchar_t> storage = redirectTable.Keep(std::move(read.storage), read.characters);
    ParseRedirectListInPlace(DecodeRedirectListInPlace(storage, read.byteCount).text, redirectTable);
}
