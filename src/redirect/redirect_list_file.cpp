#include "redirect/redirect_list_file.h"

#include "base/win_handle.h"
#include "redirect/redirect_list_text.h"
#include "redirect/redirect_table.h"

#include <windows.h>

#include <string>

namespace {

// The whole file as raw bytes; reading stops at the first failure, keeping what came.
std::string ReadAllBytes(HANDLE file) {
    std::string bytes;
    char chunk[64 * 1024];
    DWORD read = 0;
    while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0) bytes.append(chunk, read);
    return bytes;
}

} // namespace

void ReadRedirectListFile(const std::filesystem::path& path) {
    // Others may hold the file open for reading or writing; the module never writes it.
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    const std::string bytes = ReadAllBytes(file.get());
    ParseRedirectList(DecodeRedirectListBytes(bytes), redirectTable);
}
