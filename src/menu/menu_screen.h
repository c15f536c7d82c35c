#pragma once

#include "graphics/text_layout.h"
#include "teleport/game_position.h"

#include <cstdint>
#include <optional>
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

// The centre text: its measured block centred on the screen (each half truncated toward
// zero), then 5 pixels left and 5 pixels down.
TextOrigin NoticeOrigin(int32_t screenWidth, int32_t screenHeight, int32_t noticeWidth, int32_t noticeHeight);

// Pixels between the menu's box and the notice's when the notice makes way for the menu.
inline constexpr float NOTICE_GAP = 4.0f;

// Where both texts go on a screen (the back buffer) of the given size, from their measured
// sizes (no menu size: no menu text). The notice is centred (NoticeOrigin) unless its box
// would overlap the menu's; then its box starts NOTICE_GAP below the menu's, at the same x, or
// where that is off the screen, ends at the screen's bottom (yet never above the centre).
struct MenuLayout {
    TextOrigin menu;
    TextOrigin notice;
};
MenuLayout LayOutMenu(int32_t screenWidth, int32_t screenHeight, std::optional<TextSize> menuSize,
                      TextSize noticeSize);
