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

// Where a text's first line starts, in screen pixels.
struct TextOrigin {
    float x = 0.0f;
    float y = 0.0f;
};

// The menu text sits in the top-left corner.
inline constexpr TextOrigin MENU_TEXT_ORIGIN{5.0f, 5.0f};

// The centre text: its measured block centred in the client area (each half truncated
// toward zero), then 5 pixels left and 5 pixels down.
TextOrigin NoticeOrigin(int32_t clientWidth, int32_t clientHeight, int32_t noticeWidth, int32_t noticeHeight);
