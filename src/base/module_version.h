#pragma once

#include <string_view>

// The module's version, "0.x.y".
std::string_view ModuleVersion();

// When the built sources were last committed, as "Mmm dd yyyy hh:mm:ss" (UTC, the day padded
// with a space): the same for every build of one commit.
std::string_view ModuleBuildDate();
