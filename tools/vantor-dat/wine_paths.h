#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// How a program under Wine sees Linux paths. A prefix's drives are the links in its
// "dosdevices" folder ("c:" to "../drive_c", "z:" to "/"); like Wine itself, a path takes the
// drive whose root is the deepest folder on its way, so a game inside the prefix's drive_c is
// C:\..., and anything else is Z:\... . Without a prefix folder, Z: is / alone.

// The Windows form of an absolute Linux path; empty when a name is not valid UTF-8 (Wine
// reads Linux names as UTF-8).
std::optional<std::wstring> WinePathOf(const std::filesystem::path& linuxPath,
                                       const std::filesystem::path& prefix);

// The Linux path behind an absolute Windows path (a drive path, also behind "\\?\"); empty
// when it names no drive of the prefix.
std::optional<std::filesystem::path> LinuxPathOf(std::wstring_view windowsPath,
                                                 const std::filesystem::path& prefix);

// The prefix a Wine program started from this environment uses: $WINEPREFIX, else ~/.wine.
std::filesystem::path DefaultWinePrefix();
