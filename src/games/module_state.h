#pragma once

#include "config/settings.h"
#include "games/game_processor.h"

#include <memory>

// The process-wide objects. They live until the library's static objects are destroyed.
extern std::unique_ptr<Settings> activeSettings;
// The adapter of the detected edition; none without an edition, when disabled or declined.
extern std::unique_ptr<IGameProcessor> activeGameProcessor;
extern bool moduleAttached;
