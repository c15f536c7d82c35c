#pragma once

#include "redirect/redirect_table.h"

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <memory>

// What the list file was when it was looked at: another content, or another file put in its
// place, changes one of these.
struct RedirectListStamp {
    bool exists = false;
    uint64_t size = 0;
    uint64_t lastWrite = 0; // a FILETIME
    uint64_t created = 0;
    bool operator==(const RedirectListStamp&) const = default;
};

// The stamp of the file at `path`; a missing file or folder gives one that does not exist. False,
// with the system's error, when the file cannot be looked at.
bool LookAtRedirectList(const std::filesystem::path& path, RedirectListStamp& stamp, DWORD& error);

// At start: reads the list file at `path` into the process-wide table and logs what it read, or
// why it read nothing. Returns the stamp of the file read (one that does not exist when none was).
RedirectListStamp ReadRedirectListFile(const std::filesystem::path& path);

// While the game runs: the list at `path` read into a table of its own, when it is still the
// file `expected` describes and no other program has it open for writing. A table read is logged
// as at start, with what changed against `before`.
struct RedirectListReread {
    enum Outcome { READ, HELD_FOR_WRITING, UNREADABLE, CHANGED };
    Outcome outcome = CHANGED;
    std::unique_ptr<RedirectTable> table; // when READ
    DWORD error = 0;                      // when UNREADABLE (or HELD_FOR_WRITING)
};
RedirectListReread ReadRedirectListAgain(const std::filesystem::path& path, const RedirectListStamp& expected,
                                         const RedirectTable& before);
