#pragma once

#include "config/settings.h"

// Fills the process-wide redirect table from "Vantor.dat" in the "MODS" folder of the game
// folder. Runs once during attach, before the file-open hook exists. The settings are not
// consulted.
void BuildRedirectTable(const Settings& settings);
