#pragma once

#include "games/game_processor.h"
#include "graphics/overlay_font.h"

#include <windows.h>

// Draws the overlay menu into the frame about to be presented, from the menu's state at this
// moment: the menu text in the top-left corner with `menuFont`, and with `noticeFont` the
// selected entry or name prompt centred in `focusWindow`'s client area, or the fixed notice
// while teleport is unavailable. Draws nothing without an adapter or a font, or while the
// menu is hidden. Nothing is kept from one frame to the next.
void RenderMenu(IGameProcessor* adapter, OverlayFont* menuFont, OverlayFont* noticeFont, HWND focusWindow);
