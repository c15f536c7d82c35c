#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

// What a child process wrote to its standard output and error (one pipe) and how it ended.
struct ChildRun {
    bool started = false;
    bool ended = false; // false: still running at the time limit, and then ended by force
    DWORD exitCode = ~0u;
    std::string output;
};

// Runs `commandLine` in `folder` (the current one when empty) and reads its output while it
// runs, so that a full pipe never holds it up.
ChildRun RunChild(std::wstring commandLine, const std::filesystem::path& folder = {}, DWORD creationFlags = 0,
                  DWORD timeoutMilliseconds = INFINITE);
