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

// An argument that is not valid UTF-8 is widened byte by byte, one element each, so the caller
// still gets a path instead of a failure.
fs::path LocalPath(const std::string& argument) {
    return Utf16FromUtf8(argument).value_or(std::wstring(argument.begin(), argument.end()));
}

std::string ShownPath(const fs::path& path) { return Utf8FromUtf16(path.native()); }

std::optional<std::wstring> RelativeText(const fs::path& relative) { return relative.native(); }

std::optional<std::wstring> GamePathOf(const fs::path& local, const PathView&, std::string& error) {
    // The same conversion the module applies to every name the game opens.
    std::vector<wchar_t> buffer(MAX_PATH);
    // On success the call returns the length without the terminator, otherwise the size needed
    // with it. A 300-character path first returns 301, the buffer grows to 301, and the second
    // call returns 300, which passes the test below.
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

WinePrefix LookAtWinePrefix(const PathView&) { return {}; }

struct GameFileFinder::Folders {};

GameFileFinder::GameFileFinder(const PathView& view) : view_(view) {}

GameFileFinder::~GameFileFinder() = default;

ReplacementState GameFileFinder::LookAt(const std::wstring& gamePath) {
    const DWORD attributes = GetFileAttributesW(gamePath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Codes outside the list below, such as access denied, mean that something may be there,
        // so they count as Unreadable and not as Missing.
        const DWORD error = GetLastError();
        if (error == ERROR_INVALID_DRIVE) return ReplacementState::NoSuchDrive;
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                       error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH
                   ? ReplacementState::Missing
                   : ReplacementState::Unreadable;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return ReplacementState::Folder;
    // Attributes can be had for a file whose contents cannot, so only a real open for reading
    // proves Present.
    FileHandle file(CreateFileW(gamePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file ? ReplacementState::Present : ReplacementState::Unreadable;
}

std::optional<fs::path> GameFileFinder::FindBelow(const fs::path& folder, std::wstring_view relative) {
    // Each name as it is on disk, for the list to show it so.
    fs::path path = folder;
    for (const fs::path& part : fs::path(std::wstring(relative))) {
        WIN32_FIND_DATAW found;
        // One name is searched at a time because the result carries the stored spelling:
        // DATA\A.DAT may come back as Data\a.dat. A name that is not found ends the walk.
        const HANDLE search = FindFirstFileW((path / part).c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return std::nullopt;
        FindClose(search);
        path /= found.cFileName;
    }
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
    return path;
}

std::optional<fs::path> FindInFolder(const fs::path& folder, std::string_view name) {
    const std::wstring wanted = Utf16FromUtf8(name).value_or(L"");
    std::error_code error;
    // A hit here returns the caller's spelling, while the search below returns the one on disk.
    if (fs::exists(folder / wanted, error)) return folder / wanted;
    // A folder with case-sensitivity switched on.
    const std::wstring upper = ToUpperPath(wanted);
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (ToUpperPath(it->path().filename().native()) == upper) return it->path();
    }
    return std::nullopt;
}

// Follows a link to the file behind it, so that ReplaceWholeFile works on that file and not on the
// link. Whenever a step fails, the path itself is returned.
fs::path WriteTarget(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return path;
    // Access 0 is enough to ask for the name. Without FILE_FLAG_OPEN_REPARSE_POINT the open goes
    // through the link, and the backup flag is needed to open a folder.
    FileHandle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) return path;
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetFinalPathNameByHandleW(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return path;
        if (length < buffer.size()) {
            std::wstring target(buffer.data(), length);
            // The UNC form must be tested first, as it also starts with \\?\. Eight characters go
            // and two backslashes come back: \\?\UNC\srv\share\f becomes \\srv\share\f.
            if (target.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + target.substr(8);
            if (target.rfind(L"\\\\?\\", 0) == 0) return target.substr(4);
            return target;
        }
        buffer.resize(length);
    }
}

bool IsReadOnlyFile(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

std::wstring GameUpperCase(std::wstring_view path) { return ToUpperPath(path); }

bool ReplaceWholeFile(const fs::path& path, std::string_view bytes, bool evenReadOnly, std::string& error) {
    const fs::path target = WriteTarget(path);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    if (readOnly && !evenReadOnly) {
        error = "cannot write " + ShownPath(target) + ": it is read-only";
        return false;
    }
    // The replace keeps a read-only file as it is: lifted for the write, then set again.
    if (readOnly) SetFileAttributesW(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    const bool written = ReplaceFileContent(target.native(), bytes);
    // Taken before the attribute calls below, which could overwrite the code that the message
    // reports.
    const DWORD failure = GetLastError();
    if (readOnly) {
        // Read again because the write may have left other attributes on the file; the earlier
        // ones serve if that fails. This runs after a failed write too, so the flag is set again
        // either way.
        const DWORD now = GetFileAttributesW(target.c_str());
        SetFileAttributesW(target.c_str(),
                           (now == INVALID_FILE_ATTRIBUTES ? attributes : now) | FILE_ATTRIBUTE_READONLY);
    }
    if (written) return true;
    error = "cannot write " + ShownPath(target) + " (error " + std::to_string(failure) + ")";
    return false;
}

// ShownPath produces UTF-8, which the console would otherwise decode with its own code page.
void PrepareConsole() { SetConsoleOutputCP(CP_UTF8); }
