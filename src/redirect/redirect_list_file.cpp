#include "redirect/redirect_list_file.h"

#include "base/win_handle.h"
#include "redirect/redirect_list_text.h"
#include "redirect/redirect_table.h"

#include <windows.h>

#include <string>
#include <utility>

namespace {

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

} // namespace

void ReadRedirectListFile(const std::filesystem::path& path) {
    // Others may hold the file open for reading or writing; the module never writes it.
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    auto [storage, byteCount] = ReadAllBytes(file.get());
    // The table keeps the text, and the keys stay in it rather than being copied out.
    ParseRedirectList(redirectTable.Keep(DecodeRedirectListInPlace(std::move(storage), byteCount).text),
                      redirectTable);
}
