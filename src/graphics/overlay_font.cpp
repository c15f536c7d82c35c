/*
 * Draws text over a Direct3D 9 frame from a texture that GDI rasterises once. CreateAtlas fills
 * the texture and the metrics, then CreateDrawResources makes the vertex buffers and the recorded
 * states, which need that texture. For each batch the order is ResetBatch, BeginBatch, DrawString,
 * EndBatch, FlushBatch; DrawStringBatch runs all five for one string. DrawString only writes
 * vertices through the pointers in the shared batch, and FlushBatch issues the draw calls between
 * saving and restoring the game's device state.
 */
#include "graphics/overlay_font.h"

#include "graphics/glyph_atlas.h"
#include "graphics/saved_device_state.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>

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

// Runs the steps of a sequence while they succeed; keeps the first failure.
class Steps {
  public:
    // Calls the step at once, not later, so lambdas may capture locals by reference. After a
    // failure the remaining steps are skipped and Result() returns that failure; with no steps at
    // all it returns S_OK.
    template <typename Step>
    Steps& Then(Step&& step) {
        if (SUCCEEDED(result_)) result_ = step();
        return *this;
    }
    HRESULT Result() const { return result_; }

  private:
    HRESULT result_ = S_OK;
};

} // namespace

OverlayFont::OverlayFont(const char* name, uint32_t size, uint32_t flags)
    : pointSize(static_cast<float>(size)), fontFlags(flags) {
    // Copies at most one character less than the array holds, so a longer name is cut and the last
    // element is not written here. A null name leaves faceName as it was initialised.
    if (name) std::strncpy(faceName.data(), name, faceName.size() - 1);
}

// Can be called again at any time outside a batch: the old texture, buffers and metrics go first.
// After a failure both the resources and the metrics are cleared, so no half-built atlas is left,
// and CreateDrawResources refuses to run until a later call succeeds.
HRESULT OverlayFont::CreateAtlas(IDirect3DDevice9* newDevice) noexcept {
    ReleaseDeviceResources();
    metrics = {};
    if (!newDevice) return E_FAIL;
    device = newDevice;
    HRESULT result = RasteriseAtlas();
    if (FAILED(result)) {
        ReleaseDeviceResources();
        metrics = {};
    }
    return result;
}

// Creates the texture, draws the characters into a GDI bitmap of the same size, and copies that
// bitmap over. It returns at the first failure and leaves the cleaning up of members to
// CreateAtlas; the GDI objects are freed by their handles.
HRESULT OverlayFont::RasteriseAtlas() noexcept {
    D3DCAPS9 caps = {};
    HRESULT result = device->GetDeviceCaps(&caps);
    if (FAILED(result)) return result;
    const AtlasChoice atlas = ChooseAtlasSize(pointSize, caps.MaxTextureWidth);
    metrics.atlasWidth = metrics.atlasHeight = atlas.size;
    metrics.textScale = atlas.textScale;
    // A managed texture survives a device reset, unlike the default-pool vertex buffers, so the
    // atlas need not be rasterised again.
    result = device->CreateTexture(atlas.size, atlas.size, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED,
                                   atlasTexture.ReleaseAndGetAddressOf(), nullptr);
    if (FAILED(result)) return result;

    // Declared before the DC, so the DC goes first and lets go of them.
    BitmapHandle bitmap;
    FontHandle font;
    MemoryDc dc(CreateCompatibleDC(nullptr));
    if (!dc) return E_FAIL;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = static_cast<LONG>(atlas.size);
    // A negative height makes the bitmap top-down, so its first row in memory is the top row of
    // the atlas, as ConvertAtlas expects.
    info.bmiHeader.biHeight = -static_cast<LONG>(atlas.size);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap.reset(CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap || !bits) return E_FAIL;
    SetMapMode(dc.get(), MM_TEXT);

    // The scale shrinks the font along with the atlas. At 96 pixels per inch and textScale 0.5
    // this is 48, and a 40 point font gets MulDiv(40, 48, 72) = 27, negated to -27. The minus sign
    // asks GDI for that character height rather than cell height.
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
    // Rounding up gives 1 for any height from 1 to 1000 pixels; a 16 pixel space yields 0.016,
    // hence 1.
    glyphSpacing = static_cast<uint32_t>(std::ceil(static_cast<float>(space.cy) / 1000.0f));

    std::array<GlyphExtent, RASTERISED_COUNT> extents;
    // Measuring must follow the selection of the font above, and all extents are needed before
    // packing, since each origin depends on the widths before it.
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
    // GDI may still hold drawing calls in its queue; they must be finished before the bitmap's
    // memory is read directly through bits.
    GdiFlush();
    metrics.glyphTable = packing.glyphTable;

    D3DLOCKED_RECT locked = {};
    result = atlasTexture->LockRect(0, &locked, nullptr, 0);
    if (FAILED(result)) return result;
    // At 32 bits per pixel the bitmap rows have no padding, so size alone locates a source row;
    // the texture's rows may be padded and need the locked pitch.
    ConvertAtlas(static_cast<const uint32_t*>(bits), atlas.size, static_cast<uint8_t*>(locked.pBits),
                 locked.Pitch);
    return atlasTexture->UnlockRect(0);
}

// Needs a successful CreateAtlas first. Both buffers live in the default pool, so
// ReleaseDrawResources has to run before a device reset and this method after it. S_OK vouches for
// the buffers only: the state block may be empty, which FlushBatch checks for itself.
HRESULT OverlayFont::CreateDrawResources() noexcept {
    if (!device || !atlasTexture) return E_FAIL;
    constexpr DWORD usage = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;
    HRESULT result =
        device->CreateVertexBuffer(BATCH_CAPACITY * sizeof(GlyphVertex), usage, 0, D3DPOOL_DEFAULT,
                                   glyphVertexBuffer.ReleaseAndGetAddressOf(), nullptr);
    if (FAILED(result)) return result;
    result = device->CreateVertexBuffer(BATCH_CAPACITY * sizeof(BoxVertex), usage, 0, D3DPOOL_DEFAULT,
                                        boxVertexBuffer.ReleaseAndGetAddressOf(), nullptr);
    if (FAILED(result)) return result;
    drawStateBlock = RecordTextStates();
    return S_OK;
}

// The states text is drawn with: everything that decides how a pre-transformed, textured,
// blended triangle reaches the render target, whatever the game left set.
Microsoft::WRL::ComPtr<IDirect3DStateBlock9> OverlayFont::RecordTextStates() noexcept {
    Microsoft::WRL::ComPtr<IDirect3DStateBlock9> block;
    // Until EndStateBlock the Set calls are recorded into the block and do not change the device.
    // FlushBatch applies them later with a single Apply.
    if (FAILED(device->BeginStateBlock())) return block;
    device->SetTexture(0, atlasTexture.Get());
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    // With an opaque colour the faintest visible texel, nibble 1, has alpha 17 of 255 and passes,
    // while clear texels have 0 and are dropped.
    device->SetRenderState(D3DRS_ALPHAREF, 8);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    device->SetRenderState(D3DRS_CLIPPING, TRUE);
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE);
    // Texels are white, so multiplying by the vertex colour tints the glyph. The alphas multiply
    // too: nibble 12 is 0.8, and with a half-transparent colour the result is about 0.4.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    device->SetTextureStageState(0, D3DTSS_RESULTARG, D3DTA_CURRENT);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_SRGBTEXTURE, FALSE);
    device->SetSamplerState(0, D3DSAMP_MAXMIPLEVEL, 0);
    device->SetSamplerState(0, D3DSAMP_MIPMAPLODBIAS, 0);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    // TargetBackBuffer sets the viewport but no scissor rectangle, so the test is switched off
    // here to keep the game's rectangle from clipping the text.
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0x0F);
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_SRGBWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    device->SetRenderState(D3DRS_WRAP0, 0);
    device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    device->SetRenderState(D3DRS_MULTISAMPLEMASK, 0xFFFFFFFF);
    device->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, FALSE);
    // Null shaders select the fixed-function pipeline, without which the texture stage states
    // above would have no effect.
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->EndStateBlock(block.GetAddressOf());
    return block;
}

// Afterwards the font needs CreateAtlas again, because the device pointer is cleared as well.
void OverlayFont::ReleaseDeviceResources() noexcept {
    ReleaseDrawResources();
    atlasTexture.Reset();
    device = nullptr;
}

// Keeps the device and the atlas, so CreateDrawResources alone can rebuild what is dropped here.
// Clearing the batch also removes write pointers into the released buffers and the counts of
// vertices that are gone.
void OverlayFont::ReleaseDrawResources() noexcept {
    glyphVertexBuffer.Reset();
    boxVertexBuffer.Reset();
    drawStateBlock.Reset();
    batch = {};
}

// Leaves out the state block, which only drawing needs.
bool OverlayFont::HasDrawResources() const { return device && glyphVertexBuffer && boxVertexBuffer; }

// Starts an empty batch. Locking with DISCARD hands out fresh memory, so vertices the GPU may
// still be reading from the previous batch are not overwritten by later writes. The counts are
// cleared only once both buffers have gone through; on failure the old batch stays.
HRESULT OverlayFont::ResetBatch() noexcept {
    if (!HasDrawResources()) return E_FAIL;
    void* box = nullptr;
    void* glyphs = nullptr;
    HRESULT result = boxVertexBuffer->Lock(0, 0, &box, D3DLOCK_DISCARD);
    if (FAILED(result)) return result;
    result = glyphVertexBuffer->Lock(0, 0, &glyphs, D3DLOCK_DISCARD);
    if (FAILED(result)) {
        // Without this the box buffer would stay locked after the second lock failed.
        boxVertexBuffer->Unlock();
        return result;
    }
    result = Steps()
                 .Then([&] { return boxVertexBuffer->Unlock(); })
                 .Then([&] { return glyphVertexBuffer->Unlock(); })
                 .Result();
    if (FAILED(result)) return result;
    batch = {};
    return S_OK;
}

// Maps both buffers from their start and leaves the counts alone. NOOVERWRITE promises the driver
// that vertices already used by a draw are not changed, which holds when ResetBatch has just
// discarded the old contents.
HRESULT OverlayFont::BeginBatch() noexcept {
    if (!HasDrawResources()) return E_FAIL;
    void* box = nullptr;
    void* glyphs = nullptr;
    HRESULT result = boxVertexBuffer->Lock(0, 0, &box, D3DLOCK_NOOVERWRITE);
    if (FAILED(result)) return result;
    batch.boxWritePointer = static_cast<BoxVertex*>(box);
    result = glyphVertexBuffer->Lock(0, 0, &glyphs, D3DLOCK_NOOVERWRITE);
    if (FAILED(result)) return result;
    batch.glyphWritePointer = static_cast<GlyphVertex*>(glyphs);
    return S_OK;
}

HRESULT OverlayFont::DrawString(float x, float y, D3DCOLOR colour, const char* text, DWORD flags,
                                D3DCOLOR boxColour) noexcept {
    // The write pointers are set only between BeginBatch and EndBatch, so a call outside that span
    // fails here. Nothing reaches the screen before FlushBatch.
    if (!device || !text || !batch.boxWritePointer || !batch.glyphWritePointer) return E_FAIL;
    const std::string_view string(text);
    if ((flags & TEXT_BACKGROUND) && !QueueBackgroundBox(metrics, batch, x, y, string, boxColour))
        return E_FAIL;
    // TEXT_FILTERED changes nothing on the device: the text is drawn with the point filtering of
    // its own states, and the game's sampler 0 stays as the game set it.
    return QueueGlyphs(metrics, batch, x, y, colour, string, flags) ? S_OK : E_FAIL;
}

// Keeps the counts, which FlushBatch needs to know how much to draw.
HRESULT OverlayFont::EndBatch() noexcept {
    if (!HasDrawResources()) return E_FAIL;
    // Unlocked buffers take no more vertices.
    batch.boxWritePointer = nullptr;
    batch.glyphWritePointer = nullptr;
    return Steps()
        .Then([&] { return boxVertexBuffer->Unlock(); })
        .Then([&] { return glyphVertexBuffer->Unlock(); })
        .Result();
}

// Draws what is queued without clearing it, so a second call draws the same text again until
// ResetBatch. A batch with no glyph triangles returns E_FAIL and touches nothing on the device,
// even if a box is queued.
HRESULT OverlayFont::FlushBatch() noexcept {
    if (!HasDrawResources() || batch.glyphTriangleCount == 0 || !drawStateBlock) return E_FAIL;
    // Drawing belongs inside a scene; at Present the game has ended its own.
    const SceneBracket scene(device);
    // Taken before anything is changed, given back before the scene ends.
    SavedDeviceState saved(device);
    if (!saved.Saved()) return E_FAIL;
    // The order matters: the recorded states come first, since DrawQueued then changes the texture
    // they set, and the target must be in place before the first draw.
    const HRESULT result = Steps()
                               .Then([&] { return drawStateBlock->Apply(); })
                               .Then([&] { return TargetBackBuffer(saved.RenderTarget()); })
                               .Then([&] { return DrawQueued(); })
                               .Result();
    // The game gets its states back even when a draw failed.
    const HRESULT restored = saved.Restore();
    // A drawing failure takes precedence over a failure to restore.
    return FAILED(result) ? result : restored;
}

// The menu belongs in the presented frame, whole: the back buffer, all of it, whatever
// target, viewport and scissor rectangle the game ended its frame with.
HRESULT OverlayFont::TargetBackBuffer(IDirect3DSurface9* gameTarget) noexcept {
    Microsoft::WRL::ComPtr<IDirect3DSurface9> backBuffer;
    HRESULT result = device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, backBuffer.GetAddressOf());
    if (FAILED(result)) return result;
    D3DSURFACE_DESC description{};
    result = backBuffer->GetDesc(&description);
    if (FAILED(result)) return result;
    // When the game already renders to the back buffer, its target and depth surface stay bound;
    // the recorded states switch depth and stencil tests off.
    if (backBuffer.Get() != gameTarget) {
        // The game's depth surface may be smaller than the back buffer; the text needs none.
        result = Steps()
                     .Then([&] { return device->SetRenderTarget(0, backBuffer.Get()); })
                     .Then([&] { return device->SetDepthStencilSurface(nullptr); })
                     .Result();
        if (FAILED(result)) return result;
    }
    // Must follow SetRenderTarget, which resets the viewport itself. It is also needed when the
    // target was not changed, because the game may have left a smaller one.
    const D3DVIEWPORT9 whole{0, 0, description.Width, description.Height, 0.0f, 1.0f};
    return device->SetViewport(&whole);
}

// Boxes are drawn before glyphs so that the text lies on top of its background. Each pass sets its
// own vertex format and stride, which have to match the buffer it reads.
HRESULT OverlayFont::DrawQueued() noexcept {
    Steps steps;
    if (batch.boxVertexCount > 0) {
        steps.Then([&] { return device->SetFVF(BOX_VERTEX_FVF); })
            .Then([&] { return device->SetStreamSource(0, boxVertexBuffer.Get(), 0, sizeof(BoxVertex)); })
            .Then([&] { return device->SetTexture(0, nullptr); })
            .Then([&] { return device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, batch.boxVertexCount / 3); });
    }
    // The box pass unbinds the texture, so the atlas is bound again here. Without boxes the
    // sequence starts from S_OK.
    return steps.Then([&] { return device->SetTexture(0, atlasTexture.Get()); })
        .Then([&] { return device->SetFVF(GLYPH_VERTEX_FVF); })
        .Then([&] { return device->SetStreamSource(0, glyphVertexBuffer.Get(), 0, sizeof(GlyphVertex)); })
        .Then([&] { return device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, batch.glyphTriangleCount); })
        .Result();
}

HRESULT OverlayFont::DrawStringBatch(float x, float y, D3DCOLOR colour, const char* text, DWORD flags,
                                     D3DCOLOR boxColour) noexcept {
    // The braces evaluate left to right, and all five calls run even if one fails. EndBatch
    // therefore still unlocks the buffers when DrawString fails. ResetBatch comes first, so
    // anything queued earlier is dropped.
    const HRESULT results[] = {ResetBatch(), BeginBatch(), DrawString(x, y, colour, text, flags, boxColour),
                               EndBatch(), FlushBatch()};
    // Reports the earliest failure, not the later ones that may follow from it.
    for (HRESULT result : results) {
        if (FAILED(result)) return result;
    }
    return S_OK;
}

// Works from the metrics alone, so it needs no open batch or vertex buffers, but it does need the
// glyph table that CreateAtlas fills. On a null argument size is not written.
HRESULT OverlayFont::MeasureString(const char* text, SIZE* size) const noexcept {
    if (!text || !size) return E_FAIL;
    const TextSize measured = MeasureText(metrics, text);
    size->cx = measured.width;
    size->cy = measured.height;
    return S_OK;
}
