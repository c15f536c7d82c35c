#pragma once

#include "teleport/game_position.h"

#include <cstdint>
#include <string>
#include <string_view>

// The host game's HotPosition file: a comment block and one line
// 'HOTPOSITION: x, y, z Angle = units Speed = 0.0', where the heading is in 1/65536 turns.

// Degrees to 16-bit angle units in single precision, truncated toward zero; headings below
// zero (beyond the first unit) or past the 32-bit range give 65535.
uint16_t HeadingToAngleUnits(float degrees);

// 16-bit angle units to degrees, exact for every value.
float AngleUnitsToHeading(uint16_t units);

// The five lines that the game reads, each ended by CR LF; the units are written in decimal.
std::string ComposeHotPositionText(std::string_view comment, const GamePosition& position);

// A line that the reader takes: at least 11 characters, starting with "HOTPOSITION".
bool IsHotPositionLine(std::string_view line);

// Reads the coordinates and the hexadecimal angle field of a HOTPOSITION line. Fields from
// the first that cannot be read on stay zero; the name is empty.
GamePosition ParseHotPositionLine(std::string_view line);

// The position of the first HOTPOSITION line of a whole file text, or the zero position.
GamePosition ParseHotPositionText(std::string_view text);
