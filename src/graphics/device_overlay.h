#pragma once

#include "graphics/overlay_font.h"
#include "graphics/saved_device_state.h"

#include <windows.h>

#include <d3d9.h>

#include <cstdint>
#include <memory>

// The overlay's part of one real device: its two fonts ("Consolas" at the menu's and the
// notice's point sizes) and the state blocks their drawing uses. What it keeps on the device
// between frames is the fonts' atlases, which a reset keeps, and the state blocks, which are
// released before a reset and recorded again after a successful one. Used on the threads
// that create, reset, release and present the device; nothing here throws.
class DeviceOverlay {
  public:
    DeviceOverlay() = default;
    DeviceOverlay(const DeviceOverlay&) = delete;
    DeviceOverlay& operator=(const DeviceOverlay&) = delete;

    // Makes what is missing: the fonts and their atlases (a font whose atlas fails draws
    // nothing and is tried again next time) and the state blocks.
    void Create(IDirect3DDevice9* device, uint32_t menuPoints, uint32_t noticePoints) noexcept;
    // Before a reset of the device: what must not outlive it.
    void ReleaseForReset() noexcept { blocks.Release(); }
    // Everything it holds on the device.
    void Release() noexcept;

    // Lets the overlay's painter queue its text, then draws it into the frame about to be
    // presented. True when something was drawn.
    bool Paint(IDirect3DDevice9* device) noexcept;

  private:
    std::unique_ptr<OverlayFont> menuFont;
    std::unique_ptr<OverlayFont> noticeFont;
    OverlayStateBlocks blocks;
};
