// The overlay font on a real Direct3D 9 device: what it draws, read back from the back buffer,
// and what it leaves of the game's states and resources. Pixel checks hold for whatever font
// stands in for "Consolas".

#include "graphics/d3d9_test_device.h"
#include "graphics/overlay_font.h"
#include "graphics/scene_recorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr D3DCOLOR BACKGROUND = D3DCOLOR_XRGB(200, 200, 200);
constexpr DWORD MENU_FLAGS = TEXT_FILTERED | TEXT_BACKGROUND | TEXT_SHADOW | TEXT_GRADIENT;
constexpr D3DCOLOR BOX_COLOUR = 0x80000000;
constexpr char MENU_TEXT[] = "Rallex-Vantor by Orrindel (Carbon) \nF1 or NUMLOCK - enable / disable\n";

int Channel(uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

// All three channels at `level`, give or take `tolerance`.
bool IsGrey(uint32_t pixel, int level, int tolerance) {
    for (int shift : {0, 8, 16}) {
        if (std::abs(Channel(pixel, shift) - level) > tolerance) return false;
    }
    return true;
}

// The background under the half-transparent black box.
constexpr int BOXED = 200 * 127 / 255;

// One device for the suite (creating one is slow under emulation); each test starts from a
// reset device, with the default states.
class OverlayFontTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { shared = std::make_unique<TestDevice>(); }
    static void TearDownTestSuite() { shared.reset(); }
    void SetUp() override {
        ASSERT_EQ(device.CreationResult(), S_OK) << "no Direct3D 9 device";
        ASSERT_EQ(device.Reset(), S_OK);
    }

    std::unique_ptr<OverlayFont> MakeFont(uint32_t points) {
        auto font = std::make_unique<OverlayFont>("Consolas", points, 0);
        EXPECT_EQ(font->CreateAtlas(device.get()), S_OK);
        EXPECT_EQ(font->CreateDrawResources(), S_OK);
        return font;
    }

    Pixels DrawMenuText(OverlayFont& font, DWORD flags, const char* text = MENU_TEXT) {
        return device.Draw(BACKGROUND,
                           [&] { font.DrawStringBatch(5.0f, 5.0f, 0xFFFFFFFF, text, flags, BOX_COLOUR); });
    }

    static inline std::unique_ptr<TestDevice> shared;
    TestDevice& device = *shared;
};

struct Area {
    UINT left, top, right, bottom; // right and bottom exclusive
    bool Contains(UINT x, UINT y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// The menu's box: from (x - 2, y - 1) to the measured size plus 2 and 1.
Area MenuBox(const OverlayFont& font, const char* text) {
    SIZE size = {};
    font.MeasureString(text, &size);
    return {3, 4, 7 + static_cast<UINT>(size.cx), 6 + static_cast<UINT>(size.cy)};
}

size_t CountIn(const Pixels& pixels, const Area& area, bool (*match)(uint32_t)) {
    size_t count = 0;
    for (UINT y = area.top; y < area.bottom; ++y) {
        for (UINT x = area.left; x < area.right; ++x) count += match(pixels.At(x, y)) ? 1 : 0;
    }
    return count;
}

bool IsWhite(uint32_t pixel) { return IsGrey(pixel, 255, 12); }
// Darker than the box alone: the shadow (black at alpha 154) over the box.
bool IsShadowed(uint32_t pixel) {
    return Channel(pixel, 0) < BOXED - 25 && IsGrey(pixel, Channel(pixel, 0), 8);
}

// The whole back buffer read back, and nothing drawn over the background.
testing::AssertionResult OnlyBackground(const Pixels& pixels) {
    if (pixels.width != TestDevice::WIDTH || pixels.height != TestDevice::HEIGHT)
        return testing::AssertionFailure() << "no read-back (" << pixels.width << "x" << pixels.height << ")";
    const size_t drawn = CountIn(pixels, {0, 0, pixels.width, pixels.height},
                                 [](uint32_t p) { return p != (BACKGROUND | 0xFF000000u); });
    if (drawn != 0) return testing::AssertionFailure() << drawn << " pixels drawn";
    return testing::AssertionSuccess();
}

TEST_F(OverlayFontTest, MenuCallDrawsTheBoxWithShadowedWhiteText) {
    auto font = MakeFont(14);
    const Area box = MenuBox(*font, MENU_TEXT);
    ASSERT_GT(box.right, 40u);
    ASSERT_GT(box.bottom, 20u);
    ASSERT_LT(box.right, TestDevice::WIDTH);
    ASSERT_LT(box.bottom, TestDevice::HEIGHT);

    const Pixels pixels = DrawMenuText(*font, MENU_FLAGS);
    ASSERT_EQ(pixels.width, TestDevice::WIDTH);

    // The box starts at (3, 4); its corners hold only the box; nothing is drawn outside it.
    for (auto [x, y] : {std::pair{box.left, box.top},
                        {box.right - 1, box.top},
                        {box.left, box.bottom - 1},
                        {box.right - 1, box.bottom - 1}}) {
        EXPECT_TRUE(IsGrey(pixels.At(x, y), BOXED, 3)) << x << "," << y << " " << std::hex << pixels.At(x, y);
    }
    size_t changedOutside = 0;
    for (UINT y = 0; y < pixels.height; ++y) {
        for (UINT x = 0; x < pixels.width; ++x) {
            if (!box.Contains(x, y) && pixels.At(x, y) != (BACKGROUND | 0xFF000000u)) ++changedOutside;
        }
    }
    EXPECT_EQ(changedOutside, 0u);

    // White glyphs where the text starts, and their shadows.
    const Area firstWords{box.left, box.top, box.left + (box.right - box.left) / 3,
                          box.top + (box.bottom - box.top) / 3};
    EXPECT_GT(CountIn(pixels, firstWords, IsWhite), 20u);
    EXPECT_GT(CountIn(pixels, box, IsShadowed), 20u);
}

TEST_F(OverlayFontTest, ShadowsComeOnlyWithTheShadowFlag) {
    auto font = MakeFont(14);
    const Area box = MenuBox(*font, MENU_TEXT);
    const Pixels plain = DrawMenuText(*font, MENU_FLAGS & ~TEXT_SHADOW);
    EXPECT_EQ(CountIn(plain, box, IsShadowed), 0u);
    EXPECT_GT(CountIn(plain, box, IsWhite), 20u);
}

TEST_F(OverlayFontTest, BoxOfSpacesIsNotDrawnWithoutGlyphs) {
    auto font = MakeFont(14);
    const Pixels pixels = device.Draw(BACKGROUND, [&] {
        EXPECT_EQ(font->ResetBatch(), S_OK);
        EXPECT_EQ(font->BeginBatch(), S_OK);
        EXPECT_EQ(font->DrawString(5.0f, 5.0f, 0xFFFFFFFF, "    ", MENU_FLAGS, BOX_COLOUR), S_OK);
        EXPECT_EQ(font->EndBatch(), S_OK);
        EXPECT_EQ(font->FlushBatch(), E_FAIL);
    });
    EXPECT_TRUE(OnlyBackground(pixels));
}

TEST_F(OverlayFontTest, StringsQueueOnlyWhileTheBatchIsOpen) {
    auto font = MakeFont(14);
    EXPECT_EQ(font->DrawString(5.0f, 5.0f, 0xFFFFFFFF, "before", 0, 0), E_FAIL);
    EXPECT_EQ(font->ResetBatch(), S_OK);
    EXPECT_EQ(font->BeginBatch(), S_OK);
    EXPECT_EQ(font->DrawString(5.0f, 5.0f, 0xFFFFFFFF, "during", 0, 0), S_OK);
    EXPECT_EQ(font->DrawString(5.0f, 5.0f, 0xFFFFFFFF, nullptr, 0, 0), E_FAIL);
    EXPECT_EQ(font->EndBatch(), S_OK);
    // The buffer is unlocked now: nothing may be written into it.
    EXPECT_EQ(font->DrawString(5.0f, 5.0f, 0xFFFFFFFF, "after", 0, 0), E_FAIL);
    EXPECT_EQ(font->Batch().glyphTriangleCount, 12u);
}

// ps_1_1: mov r0, v0
constexpr DWORD PIXEL_SHADER[] = {0xFFFF0101, 0x00000001, 0x800F0000, 0x90E40000, 0x0000FFFF};
// vs_1_1: dcl_position v0; mov oPos, v0
constexpr DWORD VERTEX_SHADER[] = {0xFFFE0101, 0x0000001F, 0x80000000, 0x900F0000,
                                   0x00000001, 0xC00F0000, 0x90E40000, 0x0000FFFF};

template <typename Interface>
ULONG ReferencesOf(Interface* object) {
    object->AddRef();
    return object->Release();
}

// What a game leaves set on its device at the end of a frame, set once and relied on: its
// texture, shaders, buffers and format, every state the text changes set otherwise, its own
// render target with a small viewport and scissor rectangle.
class GameStates {
  public:
    explicit GameStates(IDirect3DDevice9* d) : device(d) {
        EXPECT_EQ(d->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), S_OK);
        EXPECT_EQ(d->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                   &targetTexture, nullptr),
                  S_OK);
        targetTexture->GetSurfaceLevel(0, &target);
        EXPECT_EQ(d->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vertices, nullptr),
                  S_OK);
        EXPECT_EQ(
            d->CreateIndexBuffer(64, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr),
            S_OK);
        EXPECT_EQ(d->CreatePixelShader(PIXEL_SHADER, &pixelShader), S_OK);
        EXPECT_EQ(d->CreateVertexShader(VERTEX_SHADER, &vertexShader), S_OK);
    }

    struct RenderState {
        D3DRENDERSTATETYPE state;
        DWORD value;
    };
    static constexpr RenderState RENDER_STATES[] = {
        {D3DRS_ZENABLE, D3DZB_TRUE},
        {D3DRS_ALPHABLENDENABLE, FALSE},
        {D3DRS_ALPHATESTENABLE, FALSE},
        {D3DRS_ALPHAREF, 77},
        {D3DRS_ALPHAFUNC, D3DCMP_LESS},
        {D3DRS_FILLMODE, D3DFILL_WIREFRAME},
        {D3DRS_CULLMODE, D3DCULL_NONE},
        {D3DRS_FOGENABLE, TRUE},
        {D3DRS_SRCBLEND, D3DBLEND_ONE},
        {D3DRS_DESTBLEND, D3DBLEND_ZERO},
        {D3DRS_CLIPPING, FALSE},
        {D3DRS_STENCILENABLE, TRUE},
        {D3DRS_SCISSORTESTENABLE, TRUE},
        {D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED},
        {D3DRS_BLENDOP, D3DBLENDOP_REVSUBTRACT},
        {D3DRS_SRGBWRITEENABLE, TRUE},
        {D3DRS_SHADEMODE, D3DSHADE_FLAT},
        {D3DRS_SEPARATEALPHABLENDENABLE, TRUE},
    };
    struct StageState {
        DWORD stage;
        D3DTEXTURESTAGESTATETYPE state;
        DWORD value;
    };
    static constexpr StageState STAGE_STATES[] = {
        {0, D3DTSS_COLOROP, D3DTOP_SELECTARG2}, {0, D3DTSS_COLORARG1, D3DTA_CURRENT},
        {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1}, {0, D3DTSS_TEXCOORDINDEX, 1},
        {0, D3DTSS_RESULTARG, D3DTA_TEMP},      {1, D3DTSS_COLOROP, D3DTOP_MODULATE},
    };
    struct SamplerState {
        D3DSAMPLERSTATETYPE state;
        DWORD value;
    };
    static constexpr SamplerState SAMPLER_STATES[] = {
        {D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC},
        {D3DSAMP_MAGFILTER, D3DTEXF_POINT},
        {D3DSAMP_MIPFILTER, D3DTEXF_LINEAR},
        {D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP},
        {D3DSAMP_MAXANISOTROPY, 4},
    };
    static constexpr D3DVIEWPORT9 VIEWPORT{8, 4, 24, 16, 0.25f, 0.75f};
    static constexpr RECT SCISSOR{10, 6, 14, 9};
    static constexpr DWORD FVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2;

    // `ownTarget`: the frame ends on the game's own render target.
    void Set(bool ownTarget) {
        IDirect3DDevice9* d = device;
        for (const RenderState& s : RENDER_STATES) d->SetRenderState(s.state, s.value);
        for (const StageState& s : STAGE_STATES) d->SetTextureStageState(s.stage, s.state, s.value);
        for (const SamplerState& s : SAMPLER_STATES) d->SetSamplerState(0, s.state, s.value);
        d->SetTexture(0, texture.Get());
        d->SetPixelShader(pixelShader.Get());
        d->SetVertexShader(vertexShader.Get());
        d->SetFVF(FVF);
        d->SetStreamSource(0, vertices.Get(), 8, 32);
        d->SetIndices(indices.Get());
        if (ownTarget) d->SetRenderTarget(0, target.Get());
        d->SetViewport(&VIEWPORT);
        d->SetScissorRect(&SCISSOR);
    }

    // Every state as Set left it, read back from the device.
    void ExpectUnchanged(bool ownTarget) const {
        IDirect3DDevice9* d = device;
        for (const RenderState& s : RENDER_STATES) {
            DWORD value = 0;
            d->GetRenderState(s.state, &value);
            EXPECT_EQ(value, s.value) << "render state " << s.state;
        }
        for (const StageState& s : STAGE_STATES) {
            DWORD value = 0;
            d->GetTextureStageState(s.stage, s.state, &value);
            EXPECT_EQ(value, s.value) << "stage " << s.stage << " state " << s.state;
        }
        for (const SamplerState& s : SAMPLER_STATES) {
            DWORD value = 0;
            d->GetSamplerState(0, s.state, &value);
            EXPECT_EQ(value, s.value) << "sampler state " << s.state;
        }
        Microsoft::WRL::ComPtr<IDirect3DBaseTexture9> boundTexture;
        Microsoft::WRL::ComPtr<IDirect3DPixelShader9> boundPixelShader;
        Microsoft::WRL::ComPtr<IDirect3DVertexShader9> boundVertexShader;
        Microsoft::WRL::ComPtr<IDirect3DVertexBuffer9> boundVertices;
        Microsoft::WRL::ComPtr<IDirect3DIndexBuffer9> boundIndices;
        Microsoft::WRL::ComPtr<IDirect3DSurface9> boundTarget, backBuffer;
        d->GetTexture(0, &boundTexture);
        EXPECT_EQ(boundTexture.Get(), texture.Get());
        d->GetPixelShader(&boundPixelShader);
        EXPECT_EQ(boundPixelShader.Get(), pixelShader.Get());
        d->GetVertexShader(&boundVertexShader);
        EXPECT_EQ(boundVertexShader.Get(), vertexShader.Get());
        DWORD fvf = 0;
        d->GetFVF(&fvf);
        EXPECT_EQ(fvf, FVF);
        UINT offset = 0, stride = 0;
        d->GetStreamSource(0, &boundVertices, &offset, &stride);
        EXPECT_EQ(boundVertices.Get(), vertices.Get());
        EXPECT_EQ(offset, 8u);
        EXPECT_EQ(stride, 32u);
        d->GetIndices(&boundIndices);
        EXPECT_EQ(boundIndices.Get(), indices.Get());
        d->GetRenderTarget(0, &boundTarget);
        d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
        EXPECT_EQ(boundTarget.Get(), ownTarget ? target.Get() : backBuffer.Get());
        D3DVIEWPORT9 viewport{};
        d->GetViewport(&viewport);
        EXPECT_EQ(std::memcmp(&viewport, &VIEWPORT, sizeof viewport), 0)
            << viewport.X << "," << viewport.Y << " " << viewport.Width << "x" << viewport.Height;
        RECT scissor{};
        d->GetScissorRect(&scissor);
        EXPECT_TRUE(EqualRect(&scissor, &SCISSOR));
    }

    IDirect3DDevice9* device;
    Microsoft::WRL::ComPtr<IDirect3DTexture9> texture, targetTexture;
    Microsoft::WRL::ComPtr<IDirect3DSurface9> target;
    Microsoft::WRL::ComPtr<IDirect3DVertexBuffer9> vertices;
    Microsoft::WRL::ComPtr<IDirect3DIndexBuffer9> indices;
    Microsoft::WRL::ComPtr<IDirect3DPixelShader9> pixelShader;
    Microsoft::WRL::ComPtr<IDirect3DVertexShader9> vertexShader;
};

// Whatever the game left set, the text is drawn whole into the back buffer, as on a device
// with the default states; afterwards every state reads back as the game left it (filtered
// text included), and nothing of the game's is held any longer than the flush.
TEST_F(OverlayFontTest, DrawingGivesTheGameItsStatesBack) {
    auto font = MakeFont(14);
    const Pixels plain = DrawMenuText(*font, MENU_FLAGS);
    ASSERT_EQ(plain.width, TestDevice::WIDTH);
    GameStates game(device.get());
    IDirect3DDevice9* d = device.get();
    Microsoft::WRL::ComPtr<IDirect3DStateBlock9> defaults;
    Microsoft::WRL::ComPtr<IDirect3DSurface9> backBuffer;
    ASSERT_EQ(d->CreateStateBlock(D3DSBT_ALL, &defaults), S_OK);
    ASSERT_EQ(d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), S_OK);

    for (bool ownTarget : {false, true}) {
        for (DWORD flags : {MENU_FLAGS, MENU_FLAGS & ~TEXT_FILTERED}) {
            SCOPED_TRACE(testing::Message() << "own target " << ownTarget << ", flags " << flags);
            const Pixels pixels = device.Draw(BACKGROUND, [&] {
                game.Set(ownTarget);
                const ULONG textureReferences = ReferencesOf(game.texture.Get());
                const ULONG shaderReferences = ReferencesOf(game.pixelShader.Get());
                EXPECT_EQ(font->DrawStringBatch(5.0f, 5.0f, 0xFFFFFFFF, MENU_TEXT, flags, BOX_COLOUR), S_OK);
                game.ExpectUnchanged(ownTarget);
                EXPECT_EQ(ReferencesOf(game.texture.Get()), textureReferences);
                EXPECT_EQ(ReferencesOf(game.pixelShader.Get()), shaderReferences);
                // Back to the defaults the next round's clear and read-back rely on.
                d->SetRenderTarget(0, backBuffer.Get());
                defaults->Apply();
                const D3DVIEWPORT9 whole{0, 0, TestDevice::WIDTH, TestDevice::HEIGHT, 0.0f, 1.0f};
                d->SetViewport(&whole);
            });
            EXPECT_TRUE(pixels == plain);
        }
    }
}

// Counts its own releases; attached to a resource as private data, it is released when
// the resource is destroyed.
class ReleaseWatch : public IUnknown {
  public:
    STDMETHODIMP QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    STDMETHODIMP_(ULONG) Release() override { return --references; }
    ULONG references = 1;
};

constexpr GUID WATCH_GUID = {0x5a1d0c3e, 0x2b7f, 0x4e11, {0x9c, 0x42, 0x17, 0x6e, 0x80, 0x3d, 0xa5, 0x01}};

// Once the game lets go of its texture, nothing of the text's drawing holds it: it is
// destroyed at once, not at some later frame.
TEST_F(OverlayFontTest, TheGamesTextureGoesWhenTheGameLetsGo) {
    auto font = MakeFont(14);
    ReleaseWatch watch;
    Microsoft::WRL::ComPtr<IDirect3DTexture9> texture;
    ASSERT_EQ(device.get()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              S_OK);
    IUnknown* watched = &watch;
    ASSERT_EQ(texture->SetPrivateData(WATCH_GUID, watched, sizeof watched, D3DSPD_IUNKNOWN), S_OK);
    ASSERT_EQ(watch.references, 2u);
    device.Draw(BACKGROUND, [&] {
        device.get()->SetTexture(0, texture.Get());
        EXPECT_EQ(font->DrawStringBatch(5.0f, 5.0f, 0xFFFFFFFF, MENU_TEXT, MENU_FLAGS, BOX_COLOUR), S_OK);
        device.get()->SetTexture(0, nullptr);
    });
    texture.Reset();
    EXPECT_EQ(watch.references, 1u);
}

// The text is drawn inside a scene: one of its own when the device is between scenes (as at
// Present), ended again; inside the game's scene when the game is still in one, which it
// leaves open for the game to end.
TEST_F(OverlayFontTest, DrawsInsideAScene) {
    auto font = MakeFont(14);
    SceneRecorder recorder(device.get());
    EXPECT_EQ(font->DrawStringBatch(5.0f, 5.0f, 0xFFFFFFFF, MENU_TEXT, MENU_FLAGS, BOX_COLOUR), S_OK);
    SceneRecorder::Counts seen = SceneRecorder::Seen();
    EXPECT_EQ(seen.scenesBegun, 1);
    EXPECT_EQ(seen.scenesEnded, 1);
    EXPECT_EQ(seen.drawsInScene, 2); // the box and the glyphs
    EXPECT_EQ(seen.drawsOutsideScene, 0);

    SceneRecorder::Clear();
    ASSERT_EQ(device.get()->BeginScene(), S_OK);
    EXPECT_EQ(font->DrawStringBatch(5.0f, 5.0f, 0xFFFFFFFF, MENU_TEXT, MENU_FLAGS, BOX_COLOUR), S_OK);
    EXPECT_EQ(device.get()->EndScene(), S_OK); // the game's scene was still open
    seen = SceneRecorder::Seen();
    EXPECT_EQ(seen.scenesBegun, 1);
    EXPECT_EQ(seen.beginsRefused, 1);
    EXPECT_EQ(seen.scenesEnded, 1);
    EXPECT_EQ(seen.drawsInScene, 2);
    EXPECT_EQ(seen.drawsOutsideScene, 0);
}

TEST_F(OverlayFontTest, RestoredAfterAResetItDrawsTheSamePixels) {
    const ULONG bare = device.References();
    auto font = MakeFont(14);
    EXPECT_GT(device.References(), bare);
    const Pixels before = DrawMenuText(*font, MENU_FLAGS);

    font->ReleaseDeviceResources();
    EXPECT_EQ(device.References(), bare); // nothing of the font is left on the device
    ASSERT_EQ(device.Reset(), S_OK);      // which a reset with default-pool resources would refuse
    ASSERT_EQ(font->CreateAtlas(device.get()), S_OK);
    ASSERT_EQ(font->CreateDrawResources(), S_OK);

    const Pixels after = DrawMenuText(*font, MENU_FLAGS);
    EXPECT_GT(CountIn(after, {0, 0, after.width, after.height}, IsWhite), 20u);
    EXPECT_TRUE(after == before);
}

TEST_F(OverlayFontTest, ReleasedFontDrawsNothing) {
    auto font = MakeFont(14);
    font->ReleaseDeviceResources();
    const Pixels pixels = DrawMenuText(*font, MENU_FLAGS);
    EXPECT_TRUE(OnlyBackground(pixels));
    EXPECT_EQ(font->ResetBatch(), E_FAIL);
    EXPECT_EQ(font->FlushBatch(), E_FAIL);
}

TEST_F(OverlayFontTest, AtlasFollowsThePointSize) {
    struct Case {
        uint32_t points;
        uint32_t size;
    };
    for (const Case& c : {Case{14, 256}, Case{32, 1024}, Case{64, 2048}}) {
        auto font = MakeFont(c.points);
        const FontMetrics& metrics = font->Metrics();
        EXPECT_EQ(metrics.atlasWidth, c.size) << c.points;
        EXPECT_EQ(metrics.atlasHeight, c.size) << c.points;
        EXPECT_EQ(metrics.textScale, 1.0f) << c.points;
        EXPECT_EQ(font->GlyphSpacing(), 1u);

        // Every printable character has a cell inside the atlas; DEL has none.
        for (unsigned c2 = ' '; c2 <= '~'; ++c2) {
            const GlyphEntry& glyph = metrics.glyphTable[c2 - FIRST_GLYPH];
            EXPECT_GT(glyph.tx2, glyph.tx1) << c.points << " " << char(c2);
            EXPECT_GT(glyph.ty2, glyph.ty1) << c.points << " " << char(c2);
            EXPECT_LE(glyph.tx2, 1.0f);
            EXPECT_LE(glyph.ty2, 1.0f);
        }
        SIZE del = {};
        EXPECT_EQ(font->MeasureString("\x7f", &del), S_OK);
        EXPECT_EQ(del.cx, 0);

        // Rows grow with the point size: about a point's worth of pixels at 96 per inch.
        SIZE row = {};
        EXPECT_EQ(font->MeasureString("A", &row), S_OK);
        EXPECT_GE(row.cy, static_cast<LONG>(c.points));
        EXPECT_LE(row.cy, static_cast<LONG>(c.points * 2 + 4));
        SIZE two = {};
        font->MeasureString("A\nA", &two);
        EXPECT_EQ(two.cy, 2 * row.cy);
        EXPECT_EQ(font->MeasureString(nullptr, &two), E_FAIL);
        EXPECT_EQ(font->MeasureString("A", nullptr), E_FAIL);
    }
}

// A Direct3D 9Ex device refuses managed textures: the atlas fails there, and the font keeps
// nothing and draws nothing.
TEST(OverlayFontFailure, FailedAtlasHoldsNothingAndDrawsNothing) {
    TestDevice device(true);
    ASSERT_EQ(device.CreationResult(), S_OK) << "no Direct3D 9Ex device";
    const ULONG bare = device.References();
    OverlayFont font("Consolas", 14, 0);
    EXPECT_EQ(font.CreateAtlas(device.get()), D3DERR_INVALIDCALL);
    EXPECT_EQ(device.References(), bare);
    EXPECT_EQ(font.CreateDrawResources(), E_FAIL);
    EXPECT_EQ(device.References(), bare);
    const Pixels pixels = device.Draw(BACKGROUND, [&] {
        EXPECT_EQ(font.DrawStringBatch(5.0f, 5.0f, 0xFFFFFFFF, MENU_TEXT, MENU_FLAGS, BOX_COLOUR), E_FAIL);
    });
    EXPECT_TRUE(OnlyBackground(pixels));

    EXPECT_EQ(font.CreateAtlas(nullptr), E_FAIL);
}

// The caret-code digit test agrees with the Windows character classes (alphanumeric but not
// alphabetic) for every byte widened with its sign.
TEST(OverlayFontText, CaretCodeDigitsAreTheWindowsDigits) {
    for (int byte = 0; byte < 256; ++byte) {
        const auto widened = static_cast<WCHAR>(static_cast<signed char>(byte));
        const bool windowsDigit = IsCharAlphaNumericW(widened) && !IsCharAlphaW(widened);
        const std::string code = {'^', static_cast<char>(byte)};
        EXPECT_EQ(IsColourCode(code, 0), windowsDigit) << byte;
    }
}

} // namespace
