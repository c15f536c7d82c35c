#pragma once

#include "config/settings.h"
#include "games/game_processor.h"

#include <cstdint>
#include <filesystem>
#include <memory>

// Recognises the running edition by its characteristic file in the game folder, checks its
// build when ValidateEXE is set, and creates its adapter with the saved positions loaded and
// its memory patches applied. None when disabled, when no edition is found, or when the user
// declines the version check.
std::unique_ptr<IGameProcessor> CreateGameAdapter(const Settings& settings);

// One supported edition: its probe file, its supported build and its adapter.
struct GameEdition {
    const wchar_t* probeFolder; // nullptr: the probe lies in the game folder itself
    const wchar_t* probeFile;
    const wchar_t* supportedVersion;
    uint32_t expectedEntryPoint;
    std::unique_ptr<IGameProcessor> (*create)();
    const wchar_t* name; // as the player knows it, for the log
};

// The first edition, in probe order, whose probe exists in `gameDirectory` (any kind of
// entry counts; one that cannot be tested counts as absent), or nullptr.
const GameEdition* DetectEdition(const std::filesystem::path& gameDirectory);
