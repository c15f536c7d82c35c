#include "base/whole_file.h"

#include "base/file_path.h"
#include "base/win_handle.h"

#include <windows.h>

namespace {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD READ_CHUNK = 64 * 1024;

} // namespace

bool ReadWholeTextFile(const std::wstring& path, std::string& content, std::wstring* reached) {
    content.clear();
    if (path.empty()) return false;
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    if (reached) *reached = FinalPathOf(file.get());
    // Sized once from the file's size; grows only if the file grows meanwhile.
    LARGE_INTEGER size{};
    size_t capacity = GetFileSizeEx(file.get(), &size) && size.QuadPart > 0 && size.QuadPart < (1 << 30)
                          ? static_cast<size_t>(size.QuadPart) + 1
                          : READ_CHUNK;
    size_t used = 0;
    for (;;) {
        content.resize(capacity);
        DWORD read = 0;
        const auto asked = static_cast<DWORD>(capacity - used);
        if (!ReadFile(file.get(), content.data() + used, asked, &read, nullptr) || read == 0) break;
        used += read;
        // Less than asked is the file's end: asking again would only cost another call.
        if (read < asked) break;
        capacity *= 2;
    }
    content.resize(used);
    return true;
}
