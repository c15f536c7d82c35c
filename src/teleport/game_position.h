#pragma once

#include "teleport/position_name.h"

#include <cstddef>

// One saved car position: where the car stands (host world units) and its heading in degrees.
struct GamePosition {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float angle = 0.0f;
    PositionName name;

    bool operator==(const GamePosition&) const = default;
};

// The positions list reader stops at this many entries.
inline constexpr size_t MAX_LOADED_POSITIONS = 10000;
