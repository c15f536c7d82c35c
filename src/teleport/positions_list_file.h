#pragma once

#include "teleport/game_position.h"

#include <string>
#include <string_view>
#include <vector>

// Appends the entries of the positions list file to `positions`, in file order, up to
// MAX_LOADED_POSITIONS entries in the list. A file that cannot be read adds nothing. When the
// reader stops at the cap and `linesBeyondCap` is given, the lines it did not read go there
// as they are (else it is emptied), so that a save can keep them.
void LoadPositionsFile(const std::wstring& path, std::vector<GamePosition>& positions,
                       std::string* linesBeyondCap = nullptr);

// Rewrites the positions list file with `positions`, followed by `linesBeyondCap` unchanged.
// The new list replaces the old one only once it is complete on disk: when that fails, the
// old file stays as it was.
void SavePositionsFile(const std::wstring& path, const std::vector<GamePosition>& positions,
                       std::string_view linesBeyondCap = {});
