#include "base/file_replace.h"

#include "base/file_path.h"
#include "base/module_log.h"
#include "base/win_handle.h"

#include <atomic>

namespace {

// Temporary files are named "NAME.vantor-PID-N.tmp" beside the file NAME they save.
constexpr wchar_t TEMPORARY_MARK[] = L".vantor-";

bool IsDigits(std::wstring_view text) {
    return !text.empty() && text.find_first_not_of(L"0123456789") == std::wstring_view::npos;
}

bool IsTemporaryName(std::wstring_view name, std::wstring_view prefix) {
    if (name.size() <= prefix.size() + 4 || name.substr(0, prefix.size()) != prefix ||
        name.substr(name.size() - 4) != L".tmp")
        return false;
    const std::wstring_view numbers = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    const size_t dash = numbers.find(L'-');
    return dash != std::wstring_view::npos && IsDigits(numbers.substr(0, dash)) &&
           IsDigits(numbers.substr(dash + 1));
}

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Attributes the new content keeps from the file it replaces.
constexpr DWORD KEPT_ATTRIBUTES = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// A new, empty file beside `path` whose name no file had: CREATE_NEW never opens an existing
// file, so a name already taken (a user's file, a save running at the same time, a crashed
// save's leftover) moves on to the next.
FileHandle CreateTemporaryBeside(const std::wstring& path, std::wstring& name) {
    static std::atomic<unsigned> counter{0};
    const std::wstring stem = path + TEMPORARY_MARK + std::to_wstring(GetCurrentProcessId()) + L"-";
    for (int attempt = 0; attempt < 1000; ++attempt) {
        name = stem + std::to_wstring(counter++) + L".tmp";
        FileHandle file(
            CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file) return file;
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    return FileHandle();
}

bool WriteTemporary(const std::wstring& path, std::string_view content, std::wstring& name) {
    FileHandle file = CreateTemporaryBeside(path, name);
    if (!file) return false;
    if (WriteAllToFile(file.get(), content) && FlushFileBuffers(file.get())) return true;
    file.reset();
    DeleteFileW(name.c_str());
    return false;
}

// Overwrites the file's content through a handle that shares everything, as the programs
// that hold the position and settings files open allow.
bool WriteInPlace(const std::wstring& path, std::string_view content) {
    FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    return WriteAllToFile(file.get(), content) && SetEndOfFile(file.get()) && FlushFileBuffers(file.get());
}

bool MoveIntoPlace(const std::wstring& temporary, const std::wstring& path) {
    return MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

// A security descriptor holding the file's DACL (who may read and change it); empty when it
// cannot be read.
std::string DaclOf(const std::wstring& path) {
    constexpr SECURITY_INFORMATION WHAT = DACL_SECURITY_INFORMATION;
    DWORD size = 0;
    GetFileSecurityW(path.c_str(), WHAT, nullptr, 0, &size);
    if (size == 0) return {};
    std::string descriptor(size, '\0');
    if (!GetFileSecurityW(path.c_str(), WHAT, descriptor.data(), size, &size)) return {};
    descriptor.resize(size);
    return descriptor;
}

// Wine keeps no DACL of its own for a file on a Unix file system: it shows one made from the
// Unix mode (the owner's and the others' read and write permissions), and a DACL set on a file
// becomes a mode by its own rules (the group gets the owner's rights, and every right comes with
// execute: a copied -rw-r--r-- becomes -rwxrwxr-x). A new file gets the mode of the Wine session
// (0666 less its umask), and nothing else can be given to it from here.
bool RunningUnderWine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// The new content takes over what the old file carried: its security (who may read and
// change it) and its attributes. False when the old file's security is one the new file cannot
// be given (under Wine, a mode other than the one a new file gets): it is then written in place.
bool TakeOverAttributesAndSecurity(const std::wstring& path, const std::wstring& temporary,
                                   DWORD attributes) {
    // Set only where it differs: under Wine, equal means the same mode, which setting would change.
    std::string security = DaclOf(path);
    if (!security.empty() && security != DaclOf(temporary)) {
        if (RunningUnderWine()) return false;
        SetFileSecurityW(temporary.c_str(), DACL_SECURITY_INFORMATION, security.data());
    }
    if (attributes & KEPT_ATTRIBUTES) SetFileAttributesW(temporary.c_str(), attributes & KEPT_ATTRIBUTES);
    return true;
}

// Where a save of a name lands: the file the name opens. The open goes through CreateFileW, so
// the redirect list (or another mod that redirects the game's opens) and links lead the save to
// the file the next read comes from, as a plain open for writing would.
struct SaveTarget {
    std::wstring reached; // the file's own full path; empty when it cannot be told
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    DWORD links = 1;      // names the file has: replacing it would part them
    bool created = false; // made empty just now, to learn where the name leads
};

FileHandle OpenForAttributes(const std::wstring& path, DWORD disposition = OPEN_EXISTING) {
    return FileHandle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, disposition,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
}

SaveTarget FindSaveTarget(const std::wstring& path, bool create) {
    SaveTarget target;
    FileHandle file = OpenForAttributes(path);
    if (!file && create && GetLastError() == ERROR_FILE_NOT_FOUND) {
        file = OpenForAttributes(path, CREATE_NEW);
        target.created = static_cast<bool>(file);
    }
    if (!file) return target;
    // Asked for one by one: GetFileInformationByHandle also reads the volume's serial number,
    // which under Wine costs most of a millisecond, at every start.
    FILE_BASIC_INFO basic{};
    if (GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof(basic)))
        target.attributes = basic.FileAttributes;
    FILE_STANDARD_INFO standard{};
    if (GetFileInformationByHandleEx(file.get(), FileStandardInfo, &standard, sizeof(standard)))
        target.links = standard.NumberOfLinks;
    target.reached = FinalPathOf(file.get());
    return target;
}

void RemoveLeftoversBeside(const std::wstring& path) {
    const size_t nameStart = path.find_last_of(L"\\/:") + 1; // npos + 1 is 0
    const std::wstring folder = path.substr(0, nameStart);
    const std::wstring prefix = path.substr(nameStart) + TEMPORARY_MARK;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((path + TEMPORARY_MARK + L"*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        // The pattern also matches short names; only the module's own "NAME.vantor-PID-N.tmp" goes.
        if (!IsTemporaryName(found.cFileName, prefix) || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        const std::wstring leftover = folder + found.cFileName;
        if (DeleteFileW(leftover.c_str())) {
            LogLine(L"Removed %ls, a temporary file left by a save that was cut short",
                    ReadablePath(leftover).c_str());
        } else {
            const DWORD error = GetLastError();
            LogLine(L"Cannot remove %ls, a temporary file left by a save that was cut short: %ls",
                    ReadablePath(leftover).c_str(), SystemErrorText(error).text);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

} // namespace

bool WriteAllToFile(HANDLE file, std::string_view content) {
    while (!content.empty()) {
        const DWORD chunk = content.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(content.size());
        DWORD done = 0;
        if (!WriteFile(file, content.data(), chunk, &done, nullptr) || done == 0) return false;
        content.remove_prefix(done);
    }
    return true;
}

bool ReplaceFileContent(const std::wstring& path, std::string_view content) {
    if (path.empty()) return false;
    SaveTarget target = FindSaveTarget(path, true);
    const std::wstring& file = target.reached.empty() ? path : target.reached;
    if (LeadsElsewhere(path, target.reached))
        LogLine(L"Saving %ls into %ls, the file the name opens", path.c_str(), ReadablePath(file).c_str());
    if (target.attributes == INVALID_FILE_ATTRIBUTES) target.attributes = GetFileAttributesW(file.c_str());
    const bool exists = target.attributes != INVALID_FILE_ATTRIBUTES;
    // Only what this save created is removed again when it fails.
    const auto fail = [&](DWORD error) {
        if (target.created) DeleteFileW(file.c_str());
        LogLine(L"Could not save %ls: %ls", path.c_str(), SystemErrorText(error).text);
        return false;
    };
    const auto inPlace = [&](const wchar_t* why) {
        LogLine(L"Saved %ls, written into the file itself since %ls", path.c_str(), why);
        return true;
    };
    if (exists && (target.attributes & FILE_ATTRIBUTE_READONLY)) {
        LogLine(L"Not saved: %ls is read-only, so it is left as it is", path.c_str());
        return false;
    }
    // A file with other names (hard links) keeps them only when it is written into.
    if (target.links > 1)
        return WriteInPlace(file, content)
                   ? inPlace(L"the file has other names (hard links), which replacing it would part")
                   : fail(GetLastError());

    std::wstring temporary;
    if (!WriteTemporary(file, content, temporary)) {
        const DWORD error = GetLastError();
        // No file can be made beside it (its name is near the length limit, or the folder lets
        // files be written but not created): the content goes into the file itself.
        if (exists && WriteInPlace(file, content)) return inPlace(L"no temporary file can be made beside it");
        return fail(error);
    }

    // The new file is renamed over the old one once it carries the old one's attributes and
    // security. ReplaceFileW would do both in one call, but where it is built on renames (Wine,
    // which players also run the game on) a call that fails leaves a file of its own in the
    // folder, and two saves at once make it fail.
    if (exists && !target.created && !TakeOverAttributesAndSecurity(file, temporary, target.attributes)) {
        DeleteFileW(temporary.c_str());
        return WriteInPlace(file, content)
                   ? inPlace(L"its permissions are not those of a new file, which Wine cannot give one")
                   : fail(GetLastError());
    }
    if (MoveIntoPlace(temporary, file)) {
        LogLine(L"Saved %ls, the file replaced in one step", path.c_str());
        return true;
    }
    const DWORD moveError = GetLastError();
    // Another program holds the file and does not let it be replaced: write into it, as its
    // sharing allows.
    const bool placed = exists && WriteInPlace(file, content);
    const DWORD writeError = GetLastError();
    DeleteFileW(temporary.c_str());
    if (placed) return inPlace(L"the file is held by another program");
    return fail(exists ? writeError : moveError);
}

void RemoveInterruptedSaves(const std::wstring& path) {
    if (path.empty()) return;
    RemoveLeftoversBeside(path);
    // Saves go where the name leads (through a link, say): their leftovers are there. Only that
    // is asked of the file (this runs twice at every start).
    const FileHandle file = OpenForAttributes(path);
    if (!file) return;
    const std::wstring reached = FinalPathOf(file.get());
    if (LeadsElsewhere(path, reached)) RemoveLeftoversBeside(reached);
}
