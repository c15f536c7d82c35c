#pragma once

#include "list_check.h"

#include <filesystem>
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

// The state of the file that an absolute path from a list names, as the game would open it.
ReplacementState LookAtReplacement(const std::wstring& gamePath, const PathView& view);

// `path` in upper case as the module makes it before a lookup.
std::wstring GameUpperCase(std::wstring_view path);

// Writes `bytes` to `path` through a temporary file that then takes its place, so a failure
// leaves the old file (or none) and never a part of the new one.
bool ReplaceWholeFile(const std::filesystem::path& path, std::string_view bytes, std::string& error);

// Prepares the console for UTF-8 output.
void PrepareConsole();

// A relative local path as text for the game, its separators as they are; empty when a name
// cannot be written in UTF-16 (a Linux name that is not UTF-8).
std::optional<std::wstring> RelativeText(const std::filesystem::path& relative);
