#pragma once

#include "graphics/text_layout.h"

#include <windows.h>

#include <d3d9.h>
#include <wrl/client.h>

#include <array>
#include <cstdint>

// Font flags.
inline constexpr uint32_t FONT_BOLD = 0x01;
inline constexpr uint32_t FONT_ITALIC = 0x02;

// One GDI font rasterised into a Direct3D 9 texture atlas, drawing 8-bit text as batches of
// screen-space quads on the game's real device.
//
// On a device: CreateAtlas, then CreateDrawResources. Before the device is reset,
// ReleaseDrawResources (the default-pool buffers and the state block must not outlive it),
// and after a successful reset CreateDrawResources again; before the device is finally
// released, ReleaseDeviceResources. A font whose resources are missing or failed draws
// nothing: every step checks what it needs.
//
// Each frame: ResetBatch, BeginBatch, any number of DrawString, EndBatch, FlushBatch; or
// DrawStringBatch for a string in a batch of its own. Nothing here throws.
class OverlayFont {
  public:
    OverlayFont(const char* faceName, uint32_t pointSize, uint32_t fontFlags);
    OverlayFont(const OverlayFont&) = delete;
    OverlayFont& operator=(const OverlayFont&) = delete;

    // Rasterises the font into a managed texture of `device`. Starts afresh: whatever the
    // font held is released first, and on failure nothing is kept.
    HRESULT CreateAtlas(IDirect3DDevice9* device) noexcept;
    // The dynamic vertex buffers and the text's state block, on the atlas's device.
    HRESULT CreateDrawResources() noexcept;
    // Everything the font holds on its device.
    void ReleaseDeviceResources() noexcept;
    // Only what must not outlive a device reset (the buffers and the state block); the
    // managed atlas survives it, and CreateDrawResources makes the rest again afterwards.
    void ReleaseDrawResources() noexcept;

    HRESULT ResetBatch() noexcept;
    HRESULT BeginBatch() noexcept;
    // Queues a string whose first line starts at (x, y), with TEXT_* flags.
    HRESULT DrawString(float x, float y, D3DCOLOR colour, const char* text, DWORD flags,
                       D3DCOLOR boxColour) noexcept;
    HRESULT EndBatch() noexcept;
    // Draws the batch into the back buffer, inside a scene when the device can begin one,
    // with the text's own states; gives the game every state back as it left it.
    HRESULT FlushBatch() noexcept;
    // ResetBatch, BeginBatch, DrawString, EndBatch, FlushBatch, all of them in every case;
    // the first failure is returned.
    HRESULT DrawStringBatch(float x, float y, D3DCOLOR colour, const char* text, DWORD flags,
                            D3DCOLOR boxColour) noexcept;

    // Size in atlas pixels (not scaled back by textScale).
    HRESULT MeasureString(const char* text, SIZE* size) const noexcept;

    const FontMetrics& Metrics() const { return metrics; }
    const TextBatch& Batch() const { return batch; }
    uint32_t GlyphSpacing() const { return glyphSpacing; }
    bool HasAtlas() const { return atlasTexture != nullptr; }

  private:
    HRESULT RasteriseAtlas() noexcept;
    Microsoft::WRL::ComPtr<IDirect3DStateBlock9> RecordTextStates() noexcept;
    HRESULT TargetBackBuffer(IDirect3DSurface9* gameTarget) noexcept;
    HRESULT DrawQueued() noexcept;
    bool HasDrawResources() const;

    Microsoft::WRL::ComPtr<IDirect3DStateBlock9> drawStateBlock;
    std::array<char, 80> faceName{};
    float pointSize = 0.0f;
    uint32_t fontFlags = 0;
    // Not owned: the device owns the font's proxy, and every resource here holds the device.
    IDirect3DDevice9* device = nullptr;
    Microsoft::WRL::ComPtr<IDirect3DTexture9> atlasTexture;
    Microsoft::WRL::ComPtr<IDirect3DVertexBuffer9> glyphVertexBuffer;
    uint32_t glyphSpacing = 0;
    Microsoft::WRL::ComPtr<IDirect3DVertexBuffer9> boxVertexBuffer;
    TextBatch batch;
    FontMetrics metrics;
};
