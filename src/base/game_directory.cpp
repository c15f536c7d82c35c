/*
 * Turns the path of the process's executable, which a null module handle selects, into a folder.
 */
#include "base/game_directory.h"

#include <windows.h>

std::filesystem::path GetGameDirectory() {
    wchar_t buffer[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    std::filesystem::path path(buffer);
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return path;
    return path.parent_path();
}
