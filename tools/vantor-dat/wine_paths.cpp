/*
 * Translates paths between Linux and Windows form by way of the drive links in a Wine prefix. Both
 * directions get their drives from DrivesOf, which reads the folder anew on each call. WinePathOf
 * climbs from the path towards / until it meets a drive's root; LinuxPathOf picks the drive by its
 * letter and appends the rest, without checking that the result exists.
 */
#include "wine_paths.h"

#include "utf8_text.h"

#include <cstdlib>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Drive {
    wchar_t letter;
    fs::path root;
};

std::vector<Drive> DrivesOf(const fs::path& prefix) {
    std::vector<Drive> drives;
    const fs::path devices = prefix / "dosdevices";
    std::error_code error;
    if (!fs::is_directory(devices, error)) return {{L'Z', "/"}};
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        const fs::path link = devices / std::string{letter, ':'};
        // is_directory follows the link, so one that is broken or leads to a device gives no
        // drive.
        if (fs::is_directory(link, error)) drives.push_back({static_cast<wchar_t>(letter - 'a' + 'A'), link});
    }
    return drives;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

} // namespace

std::optional<std::wstring> WinePathOf(const fs::path& linuxPath, const fs::path& prefix) {
    const std::vector<Drive> drives = DrivesOf(prefix);
    const fs::path path = linuxPath.lexically_normal();
    std::error_code error;
    // Starting at the path itself makes the deepest root win: below drive_c, C: is met before Z:
    // at /.
    for (fs::path folder = path;; folder = folder.parent_path()) {
        for (const Drive& drive : drives) {
            // Compares the folders themselves, not their spelling, so the link "c:" matches
            // drive_c. A folder that does not exist yet fails here and the climb goes on.
            if (!fs::equivalent(folder, drive.root, error)) continue;
            const std::optional<std::wstring> rest = Utf16FromUtf8(path.lexically_relative(folder).string());
            if (!rest) return std::nullopt;
            std::wstring windows{drive.letter, L':', L'\\'};
            if (*rest != L".") windows += *rest;
            for (wchar_t& c : windows) c = c == L'/' ? L'\\' : c;
            while (windows.size() > 3 && windows.back() == L'\\') windows.pop_back();
            return windows;
        }
        if (folder == folder.parent_path()) break;
    }
    // A prefix without a drive on the way: Wine still shows / as Z:.
    const std::optional<std::wstring> whole = Utf16FromUtf8(path.string());
    if (!whole) return std::nullopt;
    std::wstring windows = L"Z:" + *whole;
    for (wchar_t& c : windows) c = c == L'/' ? L'\\' : c;
    while (windows.size() > 3 && windows.back() == L'\\') windows.pop_back();
    return windows;
}

std::optional<fs::path> LinuxPathOf(std::wstring_view windowsPath, const fs::path& prefix) {
    if (windowsPath.size() >= 4 && IsSeparator(windowsPath[0]) && IsSeparator(windowsPath[1]) &&
        windowsPath[2] == L'?' && IsSeparator(windowsPath[3]))
        windowsPath.remove_prefix(4);
    // Relative paths, network paths and drive-relative ones such as C:name end here.
    if (windowsPath.size() < 3 || windowsPath[1] != L':' || !IsSeparator(windowsPath[2])) return std::nullopt;
    const wchar_t letter =
        windowsPath[0] >= L'a' && windowsPath[0] <= L'z' ? windowsPath[0] - L'a' + L'A' : windowsPath[0];
    for (const Drive& drive : DrivesOf(prefix)) {
        if (drive.letter != letter) continue;
        std::wstring rest(windowsPath.substr(3));
        for (wchar_t& c : rest) c = c == L'\\' ? L'/' : c;
        return drive.root / Utf8FromUtf16(rest);
    }
    return std::nullopt;
}

fs::path DefaultWinePrefix() {
    // A variable that is set but empty counts as unset.
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix != nullptr && *prefix != '\0') return prefix;
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return fs::path(home) / ".wine";
    return {};
}
