#pragma once

#include "graphics/overlay_font.h"

#include <windows.h>

// What the device proxy draws into each frame it presents, with its two fonts, in the window
// the device was made for. The life cycle hands the menu's drawing in at attach; the proxies
// themselves know nothing of the menu.
using OverlayPainter = void (*)(OverlayFont* menuFont, OverlayFont* noticeFont, HWND focusWindow);

// Set before the Direct3D hook exists (or while no device proxy presents); null draws nothing.
void SetOverlayPainter(OverlayPainter painter) noexcept;
OverlayPainter CurrentOverlayPainter() noexcept;
