#pragma once

#include <filesystem>

// The folder of the host executable: the path itself if it names a folder, else its parent.
std::filesystem::path GetGameDirectory();
