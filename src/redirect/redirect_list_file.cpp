#include "redirect/redirect_list_file.h"

#include "base/win_handle.h"
#include "redirect/redirect_list_text.h"
#include "redirect/redirect_table.h"

#include <windows.h>

#include <string>

namespace {

// The whole file as raw bytes; reading stops at the first failure, keeping what came. The
// buffer is sized once from the file's size, and grows only if the file grows meanwhile.
std::string ReadAllBytes(HANDLE file) {
    std::string bytes;
    LARGE_INTEGER size{};
    size_t capacity = GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart < (1 << 30)
                          ? static_cast<size_t>(size.QuadPart) + 1
                          : 64 * 1024;
    size_t used = 0;
    for (;;) {
        bytes.resize(capacity);
        DWORD read = 0;
        const DWORD wanted = static_cast<DWORD>(capacity - used);
        if (!ReadFile(file, bytes.data() + used, wanted, &read, nullptr) || read == 0) break;
        used += read;
        if (used == capacity) capacity *= 2;
    }
    bytes.resize(used);
    return bytes;
}

} // namespace

void ReadRedirectListFile(const std::filesystem::path& path) {
    // Others may hold the file open for reading or writing; the module never writes it.
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    const std::string bytes = ReadAllBytes(file.get());
    // The table keeps the text, and the keys stay in it rather than being copied out.
    ParseRedirectList(redirectTable.Keep(DecodeRedirectListBytes(bytes)), redirectTable);
}
