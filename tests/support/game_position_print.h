#pragma once

#include "teleport/game_position.h"

#include <gtest/gtest.h>

#include <ostream>

// Failures show positions as numbers and text, not as bytes.
inline void PrintTo(const GamePosition& position, std::ostream* out) {
    *out << "(" << position.x << ", " << position.y << ", " << position.z << ", " << position.angle << ", "
         << testing::PrintToString(std::string(position.name.View()));
    if (!position.keptLine.empty())
        *out << ", kept " << testing::PrintToString(std::string(position.keptLine.View()));
    *out << ")";
}
