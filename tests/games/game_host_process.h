#pragma once

#include <filesystem>
#include <string>

class MessageBoxWatcher;

// Copies the stand-in game executable into `gameFolder` and runs it there (current
// directory included) with `arguments`; returns its exit code, or -2 when it did not start
// or had to be ended after two minutes. A given watcher watches the game's boxes.
long RunGameHost(const std::filesystem::path& gameFolder, const std::wstring& arguments,
                 MessageBoxWatcher* watcher = nullptr);

// The module built with the tests, as a Windows path.
std::filesystem::path ModulePath();
