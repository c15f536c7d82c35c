#pragma once

#include "graphics/text_layout.h"

#include <windows.h>

#include <d3d9.h>
#include <wrl/client.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Font flags.
inline constexpr uint32_t FONT_BOLD = 0x01;
inline constexpr uint32_t FONT_ITALIC = 0x02;

// One GDI font rasterised into a Direct3D 9 texture atlas, drawing 8-bit text as batches of
// screen-space quads on the game's real device.
//
// On a device: CreateAtlas; before the device is finally released, ReleaseDeviceResources.
// What the font keeps on the device is in pools a reset keeps: the atlas (managed, or on a
// Direct3D 9Ex device, which refuses managed resources and loses none at a reset, the default
// pool) and, where the device processes vertices in hardware, a managed copy of the glyph
// vertices; the batches are the font's own memory. A font without an atlas draws nothing:
// every step checks what it needs.
//
// Each frame: ResetBatch, BeginBatch, any number of DrawString, EndBatch; then DrawQueued,
// inside the hand-back of the game's state that OverlayCanvas makes for all the fonts of a
// frame. A batch's first string queued as in the batch before (the same text, place, colours
// and flags) keeps the vertices it left, and the last string measured keeps its size: a menu
// that does not change costs no layout. Nothing here throws but the constructor (out of memory
// for the batches).
class OverlayFont {
  public:
    OverlayFont(const char* faceName, uint32_t pointSize, uint32_t fontFlags);
    OverlayFont(const OverlayFont&) = delete;
    OverlayFont& operator=(const OverlayFont&) = delete;

    // Rasterises the font into a texture of `device`. Starts afresh: whatever the font held
    // is released first, and on failure nothing is kept.
    HRESULT CreateAtlas(IDirect3DDevice9* device) noexcept;
    // Everything the font holds on its device.
    void ReleaseDeviceResources() noexcept;

    // Empties the batch.
    HRESULT ResetBatch() noexcept;
    // Opens the batch for DrawString; EndBatch closes it.
    HRESULT BeginBatch() noexcept;
    // Queues a string whose first line starts at (x, y), with TEXT_* flags.
    HRESULT DrawString(float x, float y, D3DCOLOR colour, const char* text, DWORD flags,
                       D3DCOLOR boxColour) noexcept;
    HRESULT EndBatch() noexcept;
    // Whether the batch has glyphs to draw (a batch holding only boxes draws nothing).
    bool HasQueuedGlyphs() const { return atlasTexture && batch.glyphTriangleCount > 0; }
    // Draws the batch's boxes, then its glyphs, with whatever states the device has besides
    // the texture and the vertex format (the caller's: the text's).
    HRESULT DrawQueued() noexcept;

    // Size in atlas pixels (not scaled back by textScale).
    HRESULT MeasureString(const char* text, SIZE* size) const noexcept;

    const FontMetrics& Metrics() const { return metrics; }
    const TextBatch& Batch() const { return batch; }
    uint32_t GlyphSpacing() const { return glyphSpacing; }
    bool HasAtlas() const { return atlasTexture != nullptr; }

  private:
    // A batch's first string, as queued, and what it queued.
    struct QueuedString {
        std::string text;
        float x = 0.0f;
        float y = 0.0f;
        D3DCOLOR colour = 0;
        DWORD flags = 0;
        D3DCOLOR boxColour = 0;
        uint32_t glyphTriangles = 0;
        uint32_t boxVertices = 0;
        HRESULT result = E_FAIL;
        bool valid = false;

        bool Matches(std::string_view string, float atX, float atY, D3DCOLOR withColour, DWORD withFlags,
                     D3DCOLOR withBox) const {
            return valid && x == atX && y == atY && colour == withColour && flags == withFlags &&
                   boxColour == withBox && text == string;
        }
    };
    struct MeasuredString {
        std::string text;
        TextSize size;
        bool valid = false;
    };

    HRESULT Queue(float x, float y, D3DCOLOR colour, std::string_view text, DWORD flags,
                  D3DCOLOR boxColour) noexcept;
    HRESULT RasteriseAtlas() noexcept;
    HRESULT StoreAtlas(const uint32_t* bitmap, uint32_t size) noexcept;
    void CreateGlyphBuffer() noexcept;
    HRESULT FillGlyphBuffer() noexcept;

    std::array<char, 80> faceName{};
    float pointSize = 0.0f;
    uint32_t fontFlags = 0;
    // Not owned: the device owns the font's proxy, and the atlas holds the device.
    IDirect3DDevice9* device = nullptr;
    Microsoft::WRL::ComPtr<IDirect3DTexture9> atlasTexture;
    // The glyph vertices in a managed buffer, the first glyphsInBuffer of them as the batch's
    // memory holds them; none where the device cannot draw from one.
    Microsoft::WRL::ComPtr<IDirect3DVertexBuffer9> glyphBuffer;
    uint32_t glyphsInBuffer = 0;
    // Vertices were laid out since the batch was last drawn.
    bool batchChanged = false;
    bool mixedVertexProcessing = false;
    uint32_t glyphSpacing = 0;
    // The batch's vertices, BATCH_CAPACITY of each kind.
    std::vector<GlyphVertex> glyphVertices;
    std::vector<BoxVertex> boxVertices;
    TextBatch batch;
    FontMetrics metrics;
    QueuedString firstQueued;
    mutable MeasuredString lastMeasured;
};
