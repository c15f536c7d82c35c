#pragma once

#include <filesystem>

// Reads the redirect list file at `path` into the process-wide redirect table. A file that
// cannot be opened or read adds nothing and is not reported.
void ReadRedirectListFile(const std::filesystem::path& path);
