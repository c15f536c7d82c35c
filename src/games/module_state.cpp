/*
 * The adapter is defined after the settings, so it is destroyed first.
 */
#include "games/module_state.h"

std::unique_ptr<Settings> activeSettings;
std::unique_ptr<IGameProcessor> activeGameProcessor;
bool moduleAttached = false;
