#pragma once

#include "teleport/kept_line.h"
#include "teleport/position_name.h"

#include <cstddef>

// One saved car position: where the car stands (host world units) and its heading in degrees.
struct GamePosition {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float angle = 0.0f;
    PositionName name;
    // The positions list line this entry was read from, with its line end, when the reader could
    // not read the line whole (a note, a decimal comma, a partial line): a save writes it back
    // exactly so. Empty for every other entry.
    KeptLine keptLine = {};

    bool operator==(const GamePosition&) const = default;
};

// The positions list reader stops at this many entries.
inline constexpr size_t MAX_LOADED_POSITIONS = 10000;
