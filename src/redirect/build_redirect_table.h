#pragma once

#include "config/settings.h"

// Fills the process-wide redirect table from "Vantor.dat" in the "MODS" folder of the game
// folder, and with ReloadRedirectList follows that file while the game runs. Runs once during
// attach, before the file-open hook exists.
void BuildRedirectTable(const Settings& settings);
