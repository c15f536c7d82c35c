#pragma once

#include "config/settings.h"

#include <memory>

// The process-wide objects. They live until the library's static objects are destroyed.
extern std::unique_ptr<Settings> activeSettings;
extern bool moduleAttached;
