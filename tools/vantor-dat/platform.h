#pragma once

#include "list_check.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// What differs between the Windows and the Linux build of vantor-dat: how local paths look to
// the game, the module's upper case, and the crash-safe file replace. platform_windows.cpp
// and platform_linux.cpp implement it.

// How the game sees local paths. The Linux build maps them through Wine, and only when asked.
struct PathView {
    bool wine = false;
    std::filesystem::path winePrefix; // empty: the default prefix
};

// The Wine prefix a view uses, looked at: `path` with where it came from, or `error` saying why
// it cannot be the prefix the game runs in. A default prefix that does not exist yet is what Wine
// makes at its first start (C: in it, / as Z:), so it is taken, and `note` says so.
struct WinePrefix {
    std::filesystem::path path;
    std::string origin; // "--wine-prefix", "$WINEPREFIX" or "the default"
    std::string note;
    std::string error;
};
WinePrefix LookAtWinePrefix(const PathView& view);

// Whether this build understands --wine.
extern const bool PLATFORM_MAPS_THROUGH_WINE;

// A path from the command line (UTF-8).
std::filesystem::path LocalPath(const std::string& argument);

// A local path for messages (UTF-8).
std::string ShownPath(const std::filesystem::path& path);

// The absolute path of a local file or folder as the game sees it. Empty, with `error` set,
// when it has none.
std::optional<std::wstring> GamePathOf(const std::filesystem::path& local, const PathView& view,
                                       std::string& error);

// Looks at files as the game would open them (under Wine: in any case, through the prefix's
// drives). Remembers the folders it has read for the life of the object, so that looking up
// thousands of names in a folder reads it once.
class GameFileFinder {
  public:
    explicit GameFileFinder(const PathView& view);
    ~GameFileFinder();
    GameFileFinder(const GameFileFinder&) = delete;
    GameFileFinder& operator=(const GameFileFinder&) = delete;

    // The state of the file that an absolute path from a list names.
    ReplacementState LookAt(const std::wstring& gamePath);

    // The regular file at `relative` (game syntax, '\\' separators) under the local `folder`, as
    // the game would find it: its local path, or none.
    std::optional<std::filesystem::path> FindBelow(const std::filesystem::path& folder,
                                                   std::wstring_view relative);

  private:
    struct Folders;
    PathView view_;
    std::unique_ptr<Folders> folders_;
};

// The entry of `folder` named `name` as the game finds it: that name exactly when it exists,
// else one that differs only in case (Wine does the same on Linux). None when there is neither.
std::optional<std::filesystem::path> FindInFolder(const std::filesystem::path& folder, std::string_view name);

// `path` in upper case as the module makes it before a lookup.
std::wstring GameUpperCase(std::wstring_view path);

// The file that writing `path` changes: `path` itself, or, when it is a link, the file the link
// leads to (which need not exist yet).
std::filesystem::path WriteTarget(const std::filesystem::path& path);

// Whether the existing file at `path` is read-only for this user.
bool IsReadOnlyFile(const std::filesystem::path& path);

// Writes `bytes` to `path` through a temporary file that then takes its place, so a failure
// leaves the old file (or none) and never a part of the new one. A link is written through to
// its target; the file keeps its permissions (a read-only file stays read-only, and is written
// only with `evenReadOnly`).
bool ReplaceWholeFile(const std::filesystem::path& path, std::string_view bytes, bool evenReadOnly,
                      std::string& error);

// Prepares the console for UTF-8 output.
void PrepareConsole();

// A relative local path as text for the game, its separators as they are; empty when a name
// cannot be written in UTF-16 (a Linux name that is not UTF-8).
std::optional<std::wstring> RelativeText(const std::filesystem::path& relative);
