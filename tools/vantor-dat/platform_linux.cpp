// The Linux build: paths as Wine shows them to the game, Wine's upper case, POSIX file replace.
#include "platform.h"

#include "utf8_text.h"
#include "wine_paths.h"

#include <fcntl.h>
#include <locale.h>
#include <unistd.h>
#include <wctype.h>

#include <cerrno>
#include <cstring>

namespace fs = std::filesystem;

const bool PLATFORM_MAPS_THROUGH_WINE = true;

fs::path LocalPath(const std::string& argument) { return argument; }

std::string ShownPath(const fs::path& path) { return path.string(); }

std::optional<std::wstring> RelativeText(const fs::path& relative) {
    return Utf16FromUtf8(relative.string());
}

namespace {

fs::path PrefixOf(const PathView& view) {
    return view.winePrefix.empty() ? DefaultWinePrefix() : view.winePrefix;
}

// Wine finds a name in any case, as Windows does: the file as it would open it.
std::optional<fs::path> FindIgnoringCase(const fs::path& path) {
    std::error_code error;
    if (fs::exists(path, error)) return path;
    fs::path found = path.root_path();
    for (const fs::path& part : path.relative_path()) {
        const fs::path exact = found / part;
        if (fs::exists(exact, error)) {
            found = exact;
            continue;
        }
        const std::optional<std::wstring> wanted = Utf16FromUtf8(part.string());
        if (!wanted) return std::nullopt;
        const std::wstring upperWanted = GameUpperCase(*wanted);
        bool matched = false;
        for (fs::directory_iterator it(found, error), end; !error && it != end; it.increment(error)) {
            const std::optional<std::wstring> name = Utf16FromUtf8(it->path().filename().string());
            if (name && GameUpperCase(*name) == upperWanted) {
                found = it->path();
                matched = true;
                break;
            }
        }
        if (!matched) return std::nullopt;
    }
    return found;
}

} // namespace

std::optional<std::wstring> GamePathOf(const fs::path& local, const PathView& view, std::string& error) {
    std::error_code failure;
    const fs::path absolute = fs::absolute(local, failure);
    std::optional<std::wstring> path;
    if (!failure) path = WinePathOf(absolute, PrefixOf(view));
    if (!path) error = "the name of " + ShownPath(local) + " is not valid UTF-8, so the game cannot open it";
    return path;
}

ReplacementState LookAtReplacement(const std::wstring& gamePath, const PathView& view) {
    const std::optional<fs::path> linuxPath = LinuxPathOf(gamePath, PrefixOf(view));
    if (!linuxPath) return ReplacementState::NotChecked;
    const std::optional<fs::path> found = FindIgnoringCase(*linuxPath);
    if (!found) return ReplacementState::Missing;
    std::error_code error;
    if (fs::is_directory(*found, error)) return ReplacementState::Folder;
    const int descriptor = open(found->c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return ReplacementState::Unreadable;
    close(descriptor);
    return ReplacementState::Present;
}

std::wstring GameUpperCase(std::wstring_view path) {
    // Wine upper-cases by Unicode's simple case mapping. Where that mapping leaves no doubt
    // (a letter and its capital map to each other) C.UTF-8's table gives the same capital;
    // the rest (ß, ı, µ, final sigma, title-case letters) stays as it is, so the tool never
    // writes a capital the game would not, nor calls a letter lower case that the game keeps.
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    std::wstring upper(path);
    for (wchar_t& unit : upper) {
        if (unit >= L'a' && unit <= L'z') {
            unit = unit - L'a' + L'A';
        } else if (unit >= 0x80 && unicode != static_cast<locale_t>(nullptr) &&
                   (unit < 0xD800 || unit > 0xDFFF)) {
            const wint_t capital = towupper_l(static_cast<wint_t>(unit), unicode);
            if (capital != static_cast<wint_t>(unit) && capital >= 0x80 && capital <= 0xFFFF &&
                towlower_l(capital, unicode) == static_cast<wint_t>(unit))
                unit = static_cast<wchar_t>(capital);
        }
    }
    return upper;
}

bool ReplaceWholeFile(const fs::path& path, std::string_view bytes, std::string& error) {
    const fs::path temporary = path.string() + ".tmp";
    const int descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        error = "cannot write " + ShownPath(temporary) + ": " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(descriptor, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        done += static_cast<size_t>(written);
    }
    const int writeError = done == bytes.size() ? 0 : errno;
    const bool flushed = done == bytes.size() && fsync(descriptor) == 0;
    const int flushError = errno;
    close(descriptor);
    if (!flushed || rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot write " + ShownPath(path) + ": " +
                std::strerror(!flushed ? (writeError != 0 ? writeError : flushError) : errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

void PrepareConsole() {}
