// The Linux build: paths as Wine shows them to the game, Wine's upper case, POSIX file replace.
#include "platform.h"

#include "utf8_text.h"
#include "wine_paths.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace fs = std::filesystem;

const bool PLATFORM_MAPS_THROUGH_WINE = true;

fs::path LocalPath(const std::string& argument) { return argument; }

std::string ShownPath(const fs::path& path) { return path.string(); }

std::optional<std::wstring> RelativeText(const fs::path& relative) {
    return Utf16FromUtf8(relative.string());
}

namespace {

// The checks and both path mappings take their prefix from here, so they agree on which one is
// meant.
fs::path PrefixOf(const PathView& view) {
    return view.winePrefix.empty() ? DefaultWinePrefix() : view.winePrefix;
}

// One folder's names as read once: exact names, and the first name for each upper-case form.
struct Listing {
    bool readable = false;
    std::unordered_set<std::string> names;
    std::unordered_map<std::wstring, std::string> byUpperCase;
};

// Reads a folder at its first request and answers from the cache afterwards, also when reading
// failed, so later changes on disk are not seen. The returned reference stays valid as the cache
// grows, because unordered_map does not move its elements.
const Listing& ListFolder(std::unordered_map<std::string, Listing>& cache, const fs::path& folder) {
    const auto [found, inserted] = cache.try_emplace(folder.string());
    Listing& listing = found->second;
    if (!inserted) return listing;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    listing.readable = !error;
    for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        // A name that is not valid UTF-8 can be found by its exact bytes but not by case. When two
        // names differ just in case, the one the iterator gives first stands for both.
        if (const std::optional<std::wstring> wide = Utf16FromUtf8(name))
            listing.byUpperCase.try_emplace(GameUpperCase(*wide), name);
        listing.names.insert(std::move(name));
    }
    return listing;
}

enum class Found { Yes, No, Unreadable };

// Wine finds a name in any case, as Windows does: the entry as it would open it. A folder on the
// way that cannot be read makes the answer unknown rather than "missing".
Found FindIgnoringCase(std::unordered_map<std::string, Listing>& cache, const fs::path& path,
                       fs::path& found) {
    std::error_code error;
    // A path that exists as written needs no folder listing.
    if (fs::exists(path, error)) {
        found = path;
        return Found::Yes;
    }
    // The walk starts at the root, so the path must be absolute. `found` collects the spelling on
    // disk: for /mods/A.DDS it may end as /Mods/a.dds.
    found = path.root_path();
    for (const fs::path& part : path.relative_path()) {
        if (part.empty()) continue;
        const Listing& listing = ListFolder(cache, found);
        if (!listing.readable) {
            // Listing also fails when `found` is a file or does not exist, and then the answer is
            // a plain No. A folder that is there but closed, or one hidden behind a closed parent
            // (EACCES), leaves it open.
            return fs::is_directory(found, error) || error.value() == EACCES ? Found::Unreadable : Found::No;
        }
        // The exact name goes before one in another case, so where both "data" and "Data" exist
        // the requested one is taken.
        if (listing.names.count(part.string()) != 0) {
            found /= part;
            continue;
        }
        const std::optional<std::wstring> wanted = Utf16FromUtf8(part.string());
        if (!wanted) return Found::No;
        const auto match = listing.byUpperCase.find(GameUpperCase(*wanted));
        if (match == listing.byUpperCase.end()) return Found::No;
        found /= match->second;
    }
    return Found::Yes;
}

} // namespace

WinePrefix LookAtWinePrefix(const PathView& view) {
    WinePrefix prefix;
    const char* environment = std::getenv("WINEPREFIX");
    // An empty WINEPREFIX counts as not set.
    prefix.origin = !view.winePrefix.empty()                         ? "--wine-prefix"
                    : environment != nullptr && *environment != '\0' ? "$WINEPREFIX"
                                                                     : "the default";
    prefix.path = PrefixOf(view);
    std::error_code error;
    const fs::file_status status = fs::status(prefix.path, error);
    // A missing or unfinished prefix is an error if someone named it, but a mere note for the
    // default one. A file in its place is an error either way.
    const bool named = prefix.origin != "the default";
    const std::string shown = ShownPath(prefix.path) + " (" + prefix.origin + ")";
    if (!fs::exists(status)) {
        if (named) {
            prefix.error = "the Wine prefix " + shown + " does not exist: name the folder the game runs in " +
                           "(for Proton: steamapps/compatdata/APPID/pfx)";
        } else {
            prefix.note = "not made yet: Wine makes it at its first start, with / as Z:";
        }
    } else if (!fs::is_directory(status)) {
        prefix.error = "the Wine prefix " + shown + " is a file, not a folder";
    } else if (!fs::is_directory(prefix.path / "dosdevices", error)) {
        if (named) {
            prefix.error = "the Wine prefix " + shown +
                           " has no dosdevices folder, so it is not a Wine prefix (or Wine has not started "
                           "in it yet): name the folder that holds drive_c and dosdevices";
        } else {
            prefix.note = "not set up yet: Wine sets it up at its first start, with / as Z:";
        }
    }
    return prefix;
}

std::optional<std::wstring> GamePathOf(const fs::path& local, const PathView& view, std::string& error) {
    std::error_code failure;
    const fs::path absolute = fs::absolute(local, failure);
    std::optional<std::wstring> path;
    if (!failure) path = WinePathOf(absolute, PrefixOf(view));
    if (!path) error = "the name of " + ShownPath(local) + " is not valid UTF-8, so the game cannot open it";
    return path;
}

// Defined here so that platform.h need not know Listing.
struct GameFileFinder::Folders {
    std::unordered_map<std::string, Listing> listings;
};

GameFileFinder::GameFileFinder(const PathView& view) : view_(view), folders_(std::make_unique<Folders>()) {}

// The destructor must stand where Folders is complete, since unique_ptr deletes it here.
GameFileFinder::~GameFileFinder() = default;

ReplacementState GameFileFinder::LookAt(const std::wstring& gamePath) {
    const std::optional<fs::path> linuxPath = LinuxPathOf(gamePath, PrefixOf(view_));
    if (!linuxPath) {
        // For a path without a Linux counterpart, a colon in second place tells the cases apart:
        // Q:\a.dds is on a drive that the prefix lacks, while other forms are reported as not
        // checked.
        const bool drivePath = gamePath.size() >= 3 && gamePath[1] == L':';
        return drivePath ? ReplacementState::NoSuchDrive : ReplacementState::NotChecked;
    }
    fs::path found;
    switch (FindIgnoringCase(folders_->listings, *linuxPath, found)) {
    case Found::No:
        return ReplacementState::Missing;
    case Found::Unreadable:
        return ReplacementState::Unreadable;
    case Found::Yes:
        break;
    }
    std::error_code error;
    // This has to come before open, which succeeds on a folder when opened for reading.
    if (fs::is_directory(found, error)) return ReplacementState::Folder;
    // Opening the file lets the system decide on access, which mode bits alone would not settle.
    const int descriptor = open(found.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return ReplacementState::Unreadable;
    close(descriptor);
    return ReplacementState::Present;
}

// Shares its folder cache with LookAt. `relative` must not start with a separator: joining an
// absolute path would discard `folder`.
std::optional<fs::path> GameFileFinder::FindBelow(const fs::path& folder, std::wstring_view relative) {
    std::wstring text(relative);
    for (wchar_t& c : text) c = c == L'\\' ? L'/' : c;
    fs::path found;
    std::error_code error;
    // Made absolute because the search by case walks down from the root.
    if (FindIgnoringCase(folders_->listings, fs::absolute(folder, error) / Utf8FromUtf16(text), found) !=
            Found::Yes ||
        !fs::is_regular_file(found, error))
        return std::nullopt;
    return found;
}

// Uses no cache: without an exact match each call reads the folder again, and the first name that
// matches by case wins. A folder that cannot be read gives none.
std::optional<fs::path> FindInFolder(const fs::path& folder, std::string_view name) {
    std::error_code error;
    if (fs::exists(folder / name, error)) return folder / name;
    const std::optional<std::wstring> wanted = Utf16FromUtf8(name);
    if (!wanted) return std::nullopt;
    const std::wstring upper = GameUpperCase(*wanted);
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::optional<std::wstring> entry = Utf16FromUtf8(it->path().filename().string());
        if (entry && GameUpperCase(*entry) == upper) return it->path();
    }
    return std::nullopt;
}

std::wstring GameUpperCase(std::wstring_view path) {
    // Wine upper-cases by Unicode's simple case mapping. Where that mapping leaves no doubt
    // (a letter and its capital map to each other) C.UTF-8's table gives the same capital;
    // the rest (ß, ı, µ, final sigma, title-case letters) stays as it is, so the tool never
    // writes a capital the game would not, nor calls a letter lower case that the game keeps.
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    // One unit is replaced by one unit, so the length stays the same. If the locale could not be
    // made, a to z are still converted and the rest is kept.
    std::wstring upper(path);
    for (wchar_t& unit : upper) {
        if (unit >= L'a' && unit <= L'z') {
            unit = unit - L'a' + L'A';
        } else if (unit >= 0x80 && unicode != static_cast<locale_t>(nullptr) &&
                   (unit < 0xD800 || unit > 0xDFFF)) {
            // Surrogates do not get here, as half a pair is no character of its own.
            const wint_t capital = towupper_l(static_cast<wint_t>(unit), unicode);
            // The capital must map back to the same letter. U+00E9 gives U+00C9 and returns, so it
            // is replaced; U+00B5 gives U+039C, which returns as U+03BC, so it is kept. The lower
            // bound rejects U+0131, whose capital is the ASCII I.
            if (capital != static_cast<wint_t>(unit) && capital >= 0x80 && capital <= 0xFFFF &&
                towlower_l(capital, unicode) == static_cast<wint_t>(unit))
                unit = static_cast<wchar_t>(capital);
        }
    }
    return upper;
}

fs::path WriteTarget(const fs::path& path) {
    fs::path target = path;
    std::error_code error;
    // A bounded walk: a loop of links ends where the system would refuse it.
    for (int hops = 0; hops < 40 && fs::is_symlink(target, error); ++hops) {
        const fs::path next = fs::read_symlink(target, error);
        if (error) break;
        // A relative link counts from the folder that holds it: /m/list pointing to ../s/list
        // becomes /m/../s/list. A target that does not exist is no link, so the walk ends there
        // and returns it.
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target;
}

bool IsReadOnlyFile(const fs::path& path) {
    // No write permission for anyone is read-only even for root, who may write it anyway.
    struct stat status {};
    // A missing file is not read-only, and neither is anything but a regular file.
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    // 0222 covers the write bits of owner, group and others. access adds what the bits do not
    // show, such as a file system mounted read-only.
    return (status.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0;
}

bool ReplaceWholeFile(const fs::path& path, std::string_view bytes, bool evenReadOnly, std::string& error) {
    // Working on the target leaves the link itself in place; renaming onto `path` would replace
    // the link with a file.
    const fs::path target = WriteTarget(path);
    struct stat old {};
    const bool exists = stat(target.c_str(), &old) == 0;
    if (exists && !evenReadOnly && IsReadOnlyFile(target)) {
        error = "cannot write " + ShownPath(target) + ": it is read-only";
        return false;
    }
    // The temporary file lies beside the target because rename cannot move a file across file
    // systems. O_TRUNC below clears what an interrupted run may have left under this name.
    const fs::path temporary = target.string() + ".tmp";
    const int descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        error = "cannot write " + ShownPath(temporary) + ": " + std::strerror(errno);
        return false;
    }
    // The new file takes the old one's permissions (and owner, where this user may give it).
    if (exists) {
        if (fchown(descriptor, old.st_uid, old.st_gid) != 0) {
            // Not the owner: the file becomes this user's, which it already was for writing.
        }
        // Comes after fchown, which can clear the set-user-ID and set-group-ID bits. Setting the
        // mode on the descriptor also avoids the umask that applied at open.
        fchmod(descriptor, old.st_mode & 07777);
    }
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked, so the loop goes on from `done`; an interrupting
        // signal (EINTR) is no failure.
        const ssize_t written = write(descriptor, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        done += static_cast<size_t>(written);
    }
    // errno is saved at once, since fsync and close may overwrite it before the message is built.
    const int writeError = done == bytes.size() ? 0 : errno;
    // The data must be on disk before the rename; otherwise a crash could leave the new name on a
    // file without its contents.
    const bool flushed = done == bytes.size() && fsync(descriptor) == 0;
    const int flushError = errno;
    close(descriptor);
    // rename swaps the file in one step, so a reader opens the old list or the whole new one. It
    // is not tried after a failed flush, and the old file then stays.
    if (!flushed || rename(temporary.c_str(), target.c_str()) != 0) {
        error = "cannot write " + ShownPath(target) + ": " +
                std::strerror(!flushed ? (writeError != 0 ? writeError : flushError) : errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Nothing to set up on Linux, but main calls this in both builds.
void PrepareConsole() {}
