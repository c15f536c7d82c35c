#pragma once

#include "config/settings.h"
#include "games/game_processor.h"

#include <memory>

// Recognises the running edition by its characteristic file in the game folder, checks its
// build when ValidateEXE is set, and creates its adapter with the saved positions loaded and
// its memory patches applied. None when disabled, when no edition is found, or when the user
// declines the version check.
std::unique_ptr<IGameProcessor> CreateGameAdapter(const Settings& settings);
