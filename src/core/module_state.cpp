/*
 * Defines the shared settings pointer, initially empty, and the attach flag, initially false.
 */
#include "core/module_state.h"

std::unique_ptr<Settings> activeSettings;
bool moduleAttached = false;
