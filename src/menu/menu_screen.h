#pragma once

#include "teleport/game_position.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The texts of the overlay menu, composed afresh each frame from the menu state. Lines end in
// a single LF.

// The centre of the screen while teleport is unavailable (two lines, no LF at the end).
inline constexpr char TELEPORT_UNAVAILABLE_NOTICE[] =
    "Teleport feature is available\non free roam mode or race!";

// The menu state the texts are made of.
struct MenuState {
    bool menuEnabled = false;
    bool nameEntryActive = false;
    std::string_view nameBuffer;
    std::span<const GamePosition> positions;
    int32_t currentIndex = 0;
};

// The top-left text: banner, build date, selected position and key help; empty while hidden.
std::string ComposeMenuText(const MenuState& state, std::string_view editionName, std::string_view buildDate);

// The centre text while teleport is available: the name prompt or the selected entry.
std::string ComposePositionText(const MenuState& state);

// When the module was built, as "Mmm dd yyyy hh:mm:ss" (the day padded with a space).
std::string_view ModuleBuildDate();
