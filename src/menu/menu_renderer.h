#pragma once

#include "games/game_processor.h"
#include "graphics/overlay_canvas.h"

// Queues the overlay menu into the frame about to be presented, from the menu's state at this
// moment: the menu text in the top-left corner with the canvas's menu font, and with its
// notice font the selected entry or name prompt centred on the back buffer (below the menu
// text where the two would overlap), or the fixed notice while teleport is unavailable.
// Queues nothing without an adapter or a font, or while the menu is hidden. Nothing is kept
// from one frame to the next.
void RenderMenu(IGameProcessor* adapter, OverlayCanvas& canvas);
