#pragma once

#include "graphics/overlay_font.h"
#include "graphics/saved_device_state.h"

#include <windows.h>

#include <d3d9.h>

#include <cstdint>
#include <memory>

// The overlay's part of one real device: its two fonts ("Consolas" at the menu's and the
// notice's point sizes) and the hand-back of the game's state around their drawing. What it
// keeps on the device between frames is in pools a reset keeps, made through whatever pointer
// (the fonts' atlases and glyph buffers); no state block outlives a frame. Used on the threads
// that create, reset, release and present the device; nothing here throws.
class DeviceOverlay {
  public:
    DeviceOverlay() = default;
    DeviceOverlay(const DeviceOverlay&) = delete;
    DeviceOverlay& operator=(const DeviceOverlay&) = delete;

    // Makes what is missing: the fonts and their atlases (a font whose atlas fails draws
    // nothing and is tried again next time), and readies the hand-back.
    void Create(IDirect3DDevice9* device, uint32_t menuPoints, uint32_t noticePoints) noexcept;
    // Before a reset of the device: nothing is drawn until Create after a successful one.
    void SuspendForReset() noexcept { handBack.Suspend(); }
    // Everything it holds on the device.
    void Release() noexcept;

    // Lets the overlay's painter queue its text, then draws it into the frame about to be
    // presented. True when something was drawn.
    bool Paint(IDirect3DDevice9* device) noexcept;

  private:
    std::unique_ptr<OverlayFont> menuFont;
    std::unique_ptr<OverlayFont> noticeFont;
    OverlayHandBack handBack;
};
