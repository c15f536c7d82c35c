#pragma once

#include "graphics/overlay_font.h"
#include "graphics/saved_device_state.h"

#include <windows.h>

#include <d3d9.h>
#include <wrl/client.h>

#include <cstdint>

struct CanvasSize {
    int32_t width = 0;
    int32_t height = 0;
};

// The frame about to be presented, as the overlay's painter sees it: the device's two fonts,
// which the painter queues its text into, and the size of the back buffer the text goes
// into. Draw then draws every font's batch, in order, inside one hand-back of the game's
// state and one scene (none when nothing is queued), and empties the batches. A failure to
// take the game's state leaves the frame without the text and is logged once per device.
// Used on the presenting thread; nothing here throws.
class OverlayCanvas {
  public:
    OverlayCanvas(IDirect3DDevice9* device, OverlayFont* menuFont, OverlayFont* noticeFont,
                  OverlayHandBack& handBack) noexcept
        : device(device), menuFont(menuFont), noticeFont(noticeFont), handBack(handBack) {}
    OverlayCanvas(const OverlayCanvas&) = delete;
    OverlayCanvas& operator=(const OverlayCanvas&) = delete;

    // None until the device's fonts exist.
    OverlayFont* MenuFont() const { return menuFont; }
    OverlayFont* NoticeFont() const { return noticeFont; }
    // The back buffer's width and height in pixels; 0 x 0 when it cannot be had.
    CanvasSize Size() noexcept;
    // S_FALSE when nothing was queued.
    HRESULT Draw() noexcept;

  private:
    bool FindBackBuffer() noexcept;

    IDirect3DDevice9* device;
    OverlayFont* menuFont;
    OverlayFont* noticeFont;
    OverlayHandBack& handBack;
    Microsoft::WRL::ComPtr<IDirect3DSurface9> backBuffer;
    D3DSURFACE_DESC description{};
};
