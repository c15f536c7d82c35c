#pragma once

#include "teleport/game_position.h"

#include <string>
#include <string_view>

// Writes the HotPosition file in place (the game's own file), with `comment` in its header.
// A path that cannot be opened is skipped.
void WriteHotPositionFile(const std::wstring& path, std::string_view comment, const GamePosition& position);

// The position of the file's first HOTPOSITION line, with an empty name; the zero position
// when the file is missing or has no such line.
GamePosition ReadHotPositionFile(const std::wstring& path);
