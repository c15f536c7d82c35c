/*
 * Brings names and open handles to full paths of one form, so that LeadsElsewhere can compare what
 * was asked for with what was opened.
 */
#include "base/file_path.h"

std::wstring FullPath(const std::wstring& name) {
    const DWORD length = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (length == 0) return name;
    std::wstring full(length, L'\0');
    const DWORD written = GetFullPathNameW(name.c_str(), length, full.data(), nullptr);
    // Another thread may change the current folder between the two calls; a result that no longer
    // fits is a needed size, not a copied length.
    if (written == 0 || written >= length) return name;
    full.resize(written);
    return full;
}

std::wstring FinalPathOf(HANDLE file) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        // Too small a buffer: the length asked for counts the terminating null.
        path.resize(length);
    }
}

std::wstring ReadablePath(std::wstring_view path) {
    // Tested before the shorter prefix, which it also starts with: from index 7 the backslash
    // after UNC stays, so \\?\UNC\server\share becomes \\server\share.
    if (path.starts_with(L"\\\\?\\UNC\\")) return L"\\" + std::wstring(path.substr(7));
    if (path.starts_with(L"\\\\?\\")) return std::wstring(path.substr(4));
    return std::wstring(path);
}

bool LeadsElsewhere(const std::wstring& name, const std::wstring& finalPath) {
    if (finalPath.empty()) return false;
    const std::wstring given = FullPath(name), reached = ReadablePath(finalPath);
    // TRUE ignores case, so a name typed in other capitals is not taken for a redirect.
    return CompareStringOrdinal(given.c_str(), static_cast<int>(given.size()), reached.c_str(),
                                static_cast<int>(reached.size()), TRUE) != CSTR_EQUAL;
}
