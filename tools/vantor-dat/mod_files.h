#pragma once

#include "list_file.h"

#include <filesystem>
#include <string>
#include <vector>

// The files of a mods folder as list entries: each replaces the game file at the same place
// under the game folder.

struct ModFile {
    std::wstring relative; // game syntax, as laid out under the mods folder
    ListPair pair;
};

struct ModFolderScan {
    std::filesystem::path mods;
    std::wstring gameFolder; // both as the game sees them
    std::wstring modsFolder;
    std::filesystem::path output; // the list being written is no mod file
    bool all = false;             // keep what is no game file (Thumbs.db, dot-files, ...)
};

struct ModFiles {
    std::vector<ModFile> files;        // in the module's path order of their keys
    std::vector<std::string> leftOut;  // no game files, as shown: "__MACOSX/", "Thumbs.db"
    std::vector<std::string> warnings; // files that cannot be listed, and why
};

// Lists every file under the mods folder, following links to files and folders (a link that
// leads back to a folder on its own way is listed once). Throws nothing for a name that cannot
// be listed: it is left out with a warning.
ModFiles CollectModFiles(const ModFolderScan& scan);

// Whether a file or folder name is no game file but a system's or an archive's leftover:
// Thumbs.db, desktop.ini, __MACOSX, dot-files; at the mods folder's top, a readme.
bool IsLeftover(std::string_view name, bool folder, bool atTop);
