#pragma once

#include "teleport/game_position.h"

#include <string>
#include <string_view>
#include <vector>

// The positions list file: one position per line, 'x y z angle name', CR LF on write.

// One line (without its line end). Numbers that cannot be read, and every field after them,
// stay zero and the name empty; the name is the rest of the line after leading whitespace.
// `numbersRead`, when given, gets how many of the four numbers were read.
GamePosition ParsePositionsListLine(std::string_view line, size_t* numbersRead = nullptr);
// The same into a fresh `position` (a list's new element, filled where it stands); returns how
// many of the four numbers were read.
size_t ReadPositionsListLine(std::string_view line, GamePosition& position);

// The whole file text for `positions`: each line ends with CR LF, and the space after the
// angle is written even for an empty name.
std::string ComposePositionsList(const std::vector<GamePosition>& positions);

// Appends the entries of a whole file text to `positions`, up to MAX_LOADED_POSITIONS
// entries in the list.
void ParsePositionsList(std::string_view text, std::vector<GamePosition>& positions);
