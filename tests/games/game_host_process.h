#pragma once

#include <filesystem>
#include <string>

// Copies the stand-in game executable into `gameFolder` and runs it there (current
// directory included) with `arguments`; returns its exit code, or -2 when it did not start
// or had to be ended after a minute.
long RunGameHost(const std::filesystem::path& gameFolder, const std::wstring& arguments);

// The module built with the tests, as a Windows path.
std::filesystem::path ModulePath();
