#pragma once

#include "teleport/game_position.h"

#include <string>
#include <vector>

// Appends the entries of the positions list file to `positions`, in file order, up to
// MAX_LOADED_POSITIONS entries in the list. A file that cannot be read adds nothing.
void LoadPositionsFile(const std::wstring& path, std::vector<GamePosition>& positions);

// Rewrites the positions list file with `positions`. The new list replaces the old one only
// once it is complete on disk: when that fails, the old file stays as it was.
void SavePositionsFile(const std::wstring& path, const std::vector<GamePosition>& positions);
