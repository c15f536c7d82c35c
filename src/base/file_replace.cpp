#include "base/file_replace.h"

#include "base/win_handle.h"

#include <windows.h>

bool ReplaceFileContent(const std::wstring& path, std::string_view content) {
    const std::wstring temporary = path + L".tmp";
    {
        FileHandle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return false;

        bool written = true;
        const char* data = content.data();
        size_t left = content.size();
        while (written && left > 0) {
            DWORD chunk = left > 0x10000000 ? 0x10000000 : static_cast<DWORD>(left);
            DWORD done = 0;
            written = WriteFile(file.get(), data, chunk, &done, nullptr) && done == chunk;
            data += done;
            left -= done;
        }
        if (!written || !FlushFileBuffers(file.get())) {
            file.reset();
            DeleteFileW(temporary.c_str());
            return false;
        }
    }
    if (!MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}
