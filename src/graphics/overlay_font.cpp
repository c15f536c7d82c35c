#include "graphics/overlay_font.h"

#include "graphics/glyph_atlas.h"
#include "graphics/hresult_steps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

// The vertex format constants are compared with the Direct3D flags at compile time, so a mismatch
// stops the build instead of making the device misread the vertices.
static_assert(GLYPH_VERTEX_FVF == (D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1));
static_assert(BOX_VERTEX_FVF == (D3DFVF_XYZRHW | D3DFVF_DIFFUSE));

namespace {

struct DcDeleter {
    void operator()(HDC dc) const { DeleteDC(dc); }
};
struct GdiObjectDeleter {
    void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
using MemoryDc = std::unique_ptr<std::remove_pointer_t<HDC>, DcDeleter>;
using BitmapHandle = std::unique_ptr<std::remove_pointer_t<HBITMAP>, GdiObjectDeleter>;
using FontHandle = std::unique_ptr<std::remove_pointer_t<HFONT>, GdiObjectDeleter>;

// A Direct3D 9Ex device has no managed pool.
bool IsExDevice(IDirect3DDevice9* device) {
    Microsoft::WRL::ComPtr<IDirect3DDevice9Ex> extended;
    return SUCCEEDED(device->QueryInterface(__uuidof(IDirect3DDevice9Ex),
                                            reinterpret_cast<void**>(extended.GetAddressOf())));
}

} // namespace

OverlayFont::OverlayFont(const char* name, uint32_t size, uint32_t flags)
    : pointSize(static_cast<float>(size)), fontFlags(flags), glyphVertices(BATCH_CAPACITY),
      boxVertices(BATCH_CAPACITY) {
    if (name) std::strncpy(faceName.data(), name, faceName.size() - 1);
}

HRESULT OverlayFont::CreateAtlas(IDirect3DDevice9* newDevice) noexcept {
    ReleaseDeviceResources();
    metrics = {};
    // Laid out with other metrics.
    firstQueued.valid = false;
    lastMeasured.valid = false;
    if (!newDevice) return E_FAIL;
    device = newDevice;
    HRESULT result = RasteriseAtlas();
    if (FAILED(result)) {
        ReleaseDeviceResources();
        metrics = {};
    }
    return result;
}

HRESULT OverlayFont::RasteriseAtlas() noexcept {
    D3DCAPS9 caps = {};
    HRESULT result = device->GetDeviceCaps(&caps);
    if (FAILED(result)) return result;
    const AtlasChoice atlas = ChooseAtlasSize(pointSize, caps.MaxTextureWidth);
    metrics.atlasWidth = metrics.atlasHeight = atlas.size;
    metrics.textScale = atlas.textScale;

    // Declared before the DC, so the DC goes first and lets go of them.
    BitmapHandle bitmap;
    FontHandle font;
    MemoryDc dc(CreateCompatibleDC(nullptr));
    if (!dc) return E_FAIL;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = static_cast<LONG>(atlas.size);
    info.bmiHeader.biHeight = -static_cast<LONG>(atlas.size);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap.reset(CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap || !bits) return E_FAIL;
    SetMapMode(dc.get(), MM_TEXT);

    const int pixelsPerInch =
        TruncateToInt32(atlas.textScale * static_cast<float>(GetDeviceCaps(dc.get(), LOGPIXELSY)));
    const int height = -MulDiv(TruncateToInt32(pointSize), pixelsPerInch, 72);
    font.reset(CreateFontA(height, 0, 0, 0, (fontFlags & FONT_BOLD) ? FW_BOLD : FW_NORMAL,
                           (fontFlags & FONT_ITALIC) ? TRUE : FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH,
                           faceName.data()));
    if (!font) return E_FAIL;
    SelectObject(dc.get(), bitmap.get());
    SelectObject(dc.get(), font.get());
    SetTextColor(dc.get(), RGB(255, 255, 255));
    SetBkColor(dc.get(), RGB(0, 0, 0));
    SetTextAlign(dc.get(), TA_TOP | TA_LEFT);

    SIZE space = {};
    GetTextExtentPoint32W(dc.get(), L" ", 1, &space);
    glyphSpacing = static_cast<uint32_t>(std::ceil(static_cast<float>(space.cy) / 1000.0f));

    std::array<GlyphExtent, RASTERISED_COUNT> extents;
    for (size_t i = 0; i < RASTERISED_COUNT; ++i) {
        const char c = static_cast<char>(FIRST_GLYPH + i);
        SIZE extent = {};
        GetTextExtentPoint32A(dc.get(), &c, 1, &extent);
        extents[i] = {extent.cx, extent.cy};
    }
    const GlyphPacking packing = PackGlyphs(extents, atlas.size, glyphSpacing);
    for (size_t i = 0; i < RASTERISED_COUNT; ++i) {
        const char c = static_cast<char>(FIRST_GLYPH + i);
        ExtTextOutA(dc.get(), packing.origins[i].x, packing.origins[i].y, ETO_OPAQUE, nullptr, &c, 1,
                    nullptr);
    }
    GdiFlush();
    metrics.glyphTable = packing.glyphTable;
    result = StoreAtlas(static_cast<const uint32_t*>(bits), atlas.size);
    if (SUCCEEDED(result)) CreateGlyphBuffer();
    return result;
}

// Glyphs that stay as they were are drawn from a managed vertex buffer, which a reset keeps,
// so that an unchanged menu sends no vertices a frame (they are copied in on the first frame
// they stay unchanged). Only where the device processes
// vertices in hardware: a buffer for software vertex processing would be another kind, and a
// Direct3D 9Ex device has no managed pool. Elsewhere, and without the buffer, the glyphs are
// drawn from the font's memory.
void OverlayFont::CreateGlyphBuffer() noexcept {
    D3DDEVICE_CREATION_PARAMETERS creation{};
    if (FAILED(device->GetCreationParameters(&creation)) ||
        (creation.BehaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) || IsExDevice(device))
        return;
    mixedVertexProcessing = (creation.BehaviorFlags & D3DCREATE_MIXED_VERTEXPROCESSING) != 0;
    if (FAILED(device->CreateVertexBuffer(BATCH_CAPACITY * sizeof(GlyphVertex), D3DUSAGE_WRITEONLY, 0,
                                          D3DPOOL_MANAGED, glyphBuffer.ReleaseAndGetAddressOf(), nullptr)))
        glyphBuffer.Reset();
    glyphsInBuffer = 0;
}

// The texels go into a managed texture, which a reset keeps. A Direct3D 9Ex device refuses
// the managed pool; there they go into system memory and on into a default-pool texture,
// which such a device keeps across resets.
HRESULT OverlayFont::StoreAtlas(const uint32_t* bitmap, uint32_t size) noexcept {
    const bool managed = !IsExDevice(device);
    Microsoft::WRL::ComPtr<IDirect3DTexture9> filled;
    HRESULT result =
        device->CreateTexture(size, size, 1, 0, D3DFMT_A4R4G4B4,
                              managed ? D3DPOOL_MANAGED : D3DPOOL_SYSTEMMEM, filled.GetAddressOf(), nullptr);
    if (FAILED(result)) return result;
    D3DLOCKED_RECT locked = {};
    result = filled->LockRect(0, &locked, nullptr, 0);
    if (FAILED(result)) return result;
    ConvertAtlas(bitmap, size, static_cast<uint8_t*>(locked.pBits), locked.Pitch);
    result = filled->UnlockRect(0);
    if (FAILED(result)) return result;
    if (managed) {
        atlasTexture = std::move(filled);
        return S_OK;
    }
    Microsoft::WRL::ComPtr<IDirect3DTexture9> shown;
    result = device->CreateTexture(size, size, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_DEFAULT, shown.GetAddressOf(),
                                   nullptr);
    if (SUCCEEDED(result)) result = device->UpdateTexture(filled.Get(), shown.Get());
    if (SUCCEEDED(result)) atlasTexture = std::move(shown);
    return result;
}

void OverlayFont::ReleaseDeviceResources() noexcept {
    glyphBuffer.Reset();
    glyphsInBuffer = 0;
    atlasTexture.Reset();
    batch = {};
    device = nullptr;
}

HRESULT OverlayFont::ResetBatch() noexcept {
    if (!atlasTexture) return E_FAIL;
    batch = {};
    return S_OK;
}

HRESULT OverlayFont::BeginBatch() noexcept {
    if (!atlasTexture) return E_FAIL;
    batch.boxWritePointer = boxVertices.data();
    batch.glyphWritePointer = glyphVertices.data();
    return S_OK;
}

HRESULT OverlayFont::DrawString(float x, float y, D3DCOLOR colour, const char* text, DWORD flags,
                                D3DCOLOR boxColour) noexcept {
    if (!atlasTexture || !text || !batch.boxWritePointer || !batch.glyphWritePointer) return E_FAIL;
    const std::string_view string(text);
    const bool first = batch.glyphTriangleCount == 0 && batch.boxVertexCount == 0;
    // Its vertices are still at the start of the batch's memory.
    if (first && firstQueued.Matches(string, x, y, colour, flags, boxColour)) {
        batch.glyphTriangleCount = firstQueued.glyphTriangles;
        batch.boxVertexCount = firstQueued.boxVertices;
        return firstQueued.result;
    }
    const HRESULT result = Queue(x, y, colour, string, flags, boxColour);
    if (first) {
        firstQueued.valid = false;
        try {
            firstQueued.text.assign(string);
        } catch (...) {
            return result;
        }
        firstQueued = {
            std::move(firstQueued.text), x,      y,   colour, flags, boxColour, batch.glyphTriangleCount,
            batch.boxVertexCount,        result, true};
    }
    return result;
}

HRESULT OverlayFont::Queue(float x, float y, D3DCOLOR colour, std::string_view text, DWORD flags,
                           D3DCOLOR boxColour) noexcept {
    // The buffer holds what the batch held up to here.
    glyphsInBuffer = std::min(glyphsInBuffer, batch.glyphTriangleCount * 3);
    batchChanged = true;
    if ((flags & TEXT_BACKGROUND) && !QueueBackgroundBox(metrics, batch, x, y, text, boxColour))
        return E_FAIL;
    // TEXT_FILTERED changes nothing on the device: the text is drawn with the point filtering of
    // its own states, and the game's sampler 0 stays as the game set it.
    return QueueGlyphs(metrics, batch, x, y, colour, text, flags) ? S_OK : E_FAIL;
}

HRESULT OverlayFont::EndBatch() noexcept {
    if (!atlasTexture) return E_FAIL;
    // A closed batch takes no more vertices.
    batch.boxWritePointer = nullptr;
    batch.glyphWritePointer = nullptr;
    return S_OK;
}

// The boxes, a few vertices, from the font's own memory; the glyphs from the managed buffer when
// the device can use it now, else from the font's memory too, which needs no buffer of a pool
// or a vertex-processing mode of its own.
HRESULT OverlayFont::DrawQueued() noexcept {
    if (!HasQueuedGlyphs()) return E_FAIL;
    HresultSteps steps;
    if (batch.boxVertexCount > 0) {
        steps.Then([&] { return device->SetTexture(0, nullptr); })
            .Then([&] { return device->SetFVF(BOX_VERTEX_FVF); })
            .Then([&] {
                return device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, batch.boxVertexCount / 3,
                                               boxVertices.data(), sizeof(BoxVertex));
            });
    }
    steps.Then([&] { return device->SetTexture(0, atlasTexture.Get()); }).Then([&] {
        return device->SetFVF(GLYPH_VERTEX_FVF);
    });
    // A batch that changes every frame is drawn from memory each time: filling a managed buffer
    // the device may still be drawing from would wait for it.
    const bool changed = std::exchange(batchChanged, false);
    if (glyphBuffer && !changed && !(mixedVertexProcessing && device->GetSoftwareVertexProcessing()) &&
        SUCCEEDED(steps.Result()) && SUCCEEDED(FillGlyphBuffer())) {
        return steps
            .Then([&] { return device->SetStreamSource(0, glyphBuffer.Get(), 0, sizeof(GlyphVertex)); })
            .Then([&] { return device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, batch.glyphTriangleCount); })
            .Result();
    }
    return steps
        .Then([&] {
            return device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, batch.glyphTriangleCount, glyphVertices.data(),
                                           sizeof(GlyphVertex));
        })
        .Result();
}

// Copies in the glyph vertices the buffer does not hold yet.
HRESULT OverlayFont::FillGlyphBuffer() noexcept {
    const uint32_t vertices = batch.glyphTriangleCount * 3;
    if (glyphsInBuffer >= vertices) return S_OK;
    void* data = nullptr;
    const UINT offset = glyphsInBuffer * sizeof(GlyphVertex);
    const UINT bytes = (vertices - glyphsInBuffer) * sizeof(GlyphVertex);
    HRESULT result = glyphBuffer->Lock(offset, bytes, &data, 0);
    if (FAILED(result)) return result;
    std::memcpy(data, glyphVertices.data() + glyphsInBuffer, bytes);
    result = glyphBuffer->Unlock();
    if (SUCCEEDED(result)) glyphsInBuffer = vertices;
    return result;
}

HRESULT OverlayFont::MeasureString(const char* text, SIZE* size) const noexcept {
    if (!text || !size) return E_FAIL;
    const std::string_view string(text);
    if (!lastMeasured.valid || lastMeasured.text != string) {
        lastMeasured.valid = false;
        lastMeasured.size = MeasureText(metrics, string);
        try {
            lastMeasured.text.assign(string);
            lastMeasured.valid = true;
        } catch (...) {
        }
    }
    size->cx = lastMeasured.size.width;
    size->cy = lastMeasured.size.height;
    return S_OK;
}
