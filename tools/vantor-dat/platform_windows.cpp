// The Windows build (also run under Wine): the system's own absolute paths and the module's
// own upper case, so that keys come out exactly as the module looks them up.
#include "platform.h"

#include "base/file_replace.h"
#include "base/win_handle.h"
#include "redirect/upper_path.h"
#include "utf8_text.h"

#include <windows.h>

#include <vector>

namespace fs = std::filesystem;

const bool PLATFORM_MAPS_THROUGH_WINE = false;

fs::path LocalPath(const std::string& argument) {
    return Utf16FromUtf8(argument).value_or(std::wstring(argument.begin(), argument.end()));
}

std::string ShownPath(const fs::path& path) { return Utf8FromUtf16(path.native()); }

std::optional<std::wstring> RelativeText(const fs::path& relative) { return relative.native(); }

std::optional<std::wstring> GamePathOf(const fs::path& local, const PathView&, std::string& error) {
    // The same conversion the module applies to every name the game opens.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetFullPathNameW(local.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (length == 0) {
            error = "cannot make " + ShownPath(local) + " an absolute path";
            return std::nullopt;
        }
        if (length < buffer.size()) {
            std::wstring path(buffer.data(), length);
            // A folder's trailing separator is no part of the names below it.
            while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
            return path;
        }
        buffer.resize(length);
    }
}

ReplacementState LookAtReplacement(const std::wstring& gamePath, const PathView&) {
    const DWORD attributes = GetFileAttributesW(gamePath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                       error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH ||
                       error == ERROR_INVALID_DRIVE
                   ? ReplacementState::Missing
                   : ReplacementState::Unreadable;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return ReplacementState::Folder;
    FileHandle file(CreateFileW(gamePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file ? ReplacementState::Present : ReplacementState::Unreadable;
}

std::wstring GameUpperCase(std::wstring_view path) { return ToUpperPath(path); }

bool ReplaceWholeFile(const fs::path& path, std::string_view bytes, std::string& error) {
    if (ReplaceFileContent(path.native(), bytes)) return true;
    error = "cannot write " + ShownPath(path) + " (error " + std::to_string(GetLastError()) + ")";
    return false;
}

void PrepareConsole() { SetConsoleOutputCP(CP_UTF8); }
