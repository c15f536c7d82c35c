#pragma once

#include "graphics/overlay_canvas.h"

// What the device proxies draw into each frame they present: the painter queues text into the
// canvas's fonts, which the proxy then draws. The life cycle hands the menu's drawing in at
// attach; the proxies themselves know nothing of the menu.
using OverlayPainter = void (*)(OverlayCanvas& canvas);

// Set before the Direct3D hook exists (or while no device proxy presents); null draws nothing.
void SetOverlayPainter(OverlayPainter painter) noexcept;
OverlayPainter CurrentOverlayPainter() noexcept;
