// The overlay font on a real Direct3D 9 device: what it draws, read back from the back buffer,
// and what it leaves of the game's states and resources. Pixel checks hold for whatever font
// stands in for "Consolas".

#include "base/module_log.h"
#include "graphics/d3d9_test_device.h"
#include "graphics/method_patch.h"
#include "graphics/overlay_canvas.h"
#include "graphics/overlay_font.h"
#include "graphics/scene_recorder.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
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

// Queues `text` into `font` at (5, 5), as the menu queues each of its texts.
HRESULT Queue(OverlayFont& font, const char* text, DWORD flags) {
    const HRESULT results[] = {font.ResetBatch(), font.BeginBatch(),
                               font.DrawString(5.0f, 5.0f, 0xFFFFFFFF, text, flags, BOX_COLOUR),
                               font.EndBatch()};
    for (HRESULT result : results) {
        if (FAILED(result)) return result;
    }
    return S_OK;
}

// One device for the suite (creating one is slow under emulation), a mixed-mode one so that
// either vertex processing can be in force; each test starts from a reset device, with the
// default states and its own hand-back for the text.
class OverlayFontTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        shared = std::make_unique<TestDevice>(false, D3DCREATE_MIXED_VERTEXPROCESSING);
    }
    static void TearDownTestSuite() { shared.reset(); }
    void SetUp() override {
        ASSERT_EQ(device.CreationResult(), S_OK) << "no Direct3D 9 device";
        ASSERT_EQ(device.Reset(), S_OK);
        ASSERT_EQ(handBack.Prepare(device.get()), S_OK);
    }

    std::unique_ptr<OverlayFont> MakeFont(uint32_t points) {
        auto font = std::make_unique<OverlayFont>("Consolas", points, 0);
        EXPECT_EQ(font->CreateAtlas(device.get()), S_OK);
        return font;
    }

    // Draws what the fonts queued, as the device proxy does at Present.
    HRESULT DrawQueued(OverlayFont* first, OverlayFont* second = nullptr) {
        OverlayCanvas canvas(device.get(), first, second, handBack);
        return canvas.Draw();
    }

    // The string in a batch of its own, drawn.
    HRESULT DrawText(OverlayFont& font, DWORD flags, const char* text = MENU_TEXT) {
        const HRESULT queued = Queue(font, text, flags);
        const HRESULT drawn = DrawQueued(&font);
        return FAILED(queued) ? queued : drawn;
    }

    Pixels DrawMenuText(OverlayFont& font, DWORD flags, const char* text = MENU_TEXT) {
        return device.Draw(BACKGROUND, [&] { DrawText(font, flags, text); });
    }

    static inline std::unique_ptr<TestDevice> shared;
    TestDevice& device = *shared;
    OverlayHandBack handBack;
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

// Whether any pixel inside `area` differs between the two frames.
bool Differs(const Pixels& one, const Pixels& other, const Area& area) {
    for (UINT y = area.top; y < area.bottom; ++y)
        for (UINT x = area.left; x < area.right; ++x)
            if (one.At(x, y) != other.At(x, y)) return true;
    return false;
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
        EXPECT_EQ(DrawQueued(font.get()), S_FALSE);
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
    // The batch is closed now: nothing may be written into it.
    EXPECT_EQ(font->DrawString(5.0f, 5.0f, 0xFFFFFFFF, "after", 0, 0), E_FAIL);
    EXPECT_EQ(font->Batch().glyphTriangleCount, 12u);
}

// A string queued as in the frame before keeps the vertices it left (on this device in hardware
// vertex processing, from the frame after a change on, in a buffer of the device's); any change
// to the text, its place, colours or flags lays it out again.
TEST_F(OverlayFontTest, AStringQueuedAgainChangedIsLaidOutAgain) {
    auto font = MakeFont(14);
    const auto frame = [&](float x, D3DCOLOR colour, const char* text, DWORD flags, D3DCOLOR box) {
        return device.Draw(BACKGROUND, [&] {
            font->ResetBatch();
            font->BeginBatch();
            EXPECT_EQ(font->DrawString(x, 5.0f, colour, text, flags, box), S_OK);
            font->EndBatch();
            EXPECT_EQ(DrawQueued(font.get()), S_OK);
        });
    };
    // Two frames: the one laid out, and the one that keeps its vertices.
    const auto draw = [&](float x, D3DCOLOR colour, const char* text, DWORD flags, D3DCOLOR box) {
        const Pixels laidOut = frame(x, colour, text, flags, box);
        const Pixels kept = frame(x, colour, text, flags, box);
        EXPECT_TRUE(kept == laidOut);
        return kept;
    };
    const Pixels first = draw(5.0f, 0xFFFFFFFF, MENU_TEXT, MENU_FLAGS, BOX_COLOUR);
    ASSERT_EQ(first.width, TestDevice::WIDTH);
    std::string changed = MENU_TEXT;
    changed[1] = 'b';
    struct Change {
        float x;
        D3DCOLOR colour;
        const char* text;
        DWORD flags;
        D3DCOLOR box;
    };
    for (const Change& c : {Change{25.0f, 0xFFFFFFFF, MENU_TEXT, MENU_FLAGS, BOX_COLOUR},
                            Change{5.0f, 0xFF00FF00, MENU_TEXT, MENU_FLAGS, BOX_COLOUR},
                            Change{5.0f, 0xFFFFFFFF, changed.c_str(), MENU_FLAGS, BOX_COLOUR},
                            Change{5.0f, 0xFFFFFFFF, MENU_TEXT, MENU_FLAGS & ~TEXT_SHADOW, BOX_COLOUR},
                            Change{5.0f, 0xFFFFFFFF, MENU_TEXT, MENU_FLAGS, 0xC0000000}}) {
        EXPECT_TRUE(draw(5.0f, 0xFFFFFFFF, MENU_TEXT, MENU_FLAGS, BOX_COLOUR) == first);
        EXPECT_FALSE(draw(c.x, c.colour, c.text, c.flags, c.box) == first);
    }
    // A second string follows the first one kept.
    const Pixels two = device.Draw(BACKGROUND, [&] {
        font->ResetBatch();
        font->BeginBatch();
        font->DrawString(5.0f, 5.0f, 0xFFFFFFFF, MENU_TEXT, MENU_FLAGS, BOX_COLOUR);
        font->DrawString(5.0f, 100.0f, 0xFFFFFFFF, MENU_TEXT, MENU_FLAGS, BOX_COLOUR);
        font->EndBatch();
        EXPECT_EQ(DrawQueued(font.get()), S_OK);
    });
    EXPECT_FALSE(Differs(two, first, {0, 0, TestDevice::WIDTH, 90}));
    EXPECT_TRUE(Differs(two, first, {0, 90, TestDevice::WIDTH, TestDevice::HEIGHT}));
    EXPECT_TRUE(draw(5.0f, 0xFFFFFFFF, MENU_TEXT, MENU_FLAGS, BOX_COLOUR) == first);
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
        D3DCAPS9 caps{};
        d->GetDeviceCaps(&caps);
        if (caps.NumSimultaneousRTs > 1) {
            EXPECT_EQ(d->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                       &secondTexture, nullptr),
                      S_OK);
            secondTexture->GetSurfaceLevel(0, &second);
        }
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

    // `ownTarget`: the frame ends on the game's own render target, and a second one when the
    // device draws into more than one at once.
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
        if (ownTarget) {
            d->SetRenderTarget(0, target.Get());
            if (second) d->SetRenderTarget(1, second.Get());
        }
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
        Microsoft::WRL::ComPtr<IDirect3DSurface9> boundSecond;
        d->GetRenderTarget(1, &boundSecond);
        EXPECT_EQ(boundSecond.Get(), ownTarget ? second.Get() : nullptr);
        D3DVIEWPORT9 viewport{};
        d->GetViewport(&viewport);
        EXPECT_EQ(std::memcmp(&viewport, &VIEWPORT, sizeof viewport), 0)
            << viewport.X << "," << viewport.Y << " " << viewport.Width << "x" << viewport.Height;
        RECT scissor{};
        d->GetScissorRect(&scissor);
        EXPECT_TRUE(EqualRect(&scissor, &SCISSOR));
    }

    IDirect3DDevice9* device;
    Microsoft::WRL::ComPtr<IDirect3DTexture9> texture, targetTexture, secondTexture;
    Microsoft::WRL::ComPtr<IDirect3DSurface9> target, second;
    Microsoft::WRL::ComPtr<IDirect3DVertexBuffer9> vertices;
    Microsoft::WRL::ComPtr<IDirect3DIndexBuffer9> indices;
    Microsoft::WRL::ComPtr<IDirect3DPixelShader9> pixelShader;
    Microsoft::WRL::ComPtr<IDirect3DVertexShader9> vertexShader;
};

// Whatever the game left set (its own render targets, either vertex processing of a mixed-mode
// device), the text is drawn whole into the back buffer, as on a device with the default
// states, and into no other target; afterwards every state reads back as the game left it
// (filtered text included), and nothing of the game's is held any longer than the drawing.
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
    constexpr D3DCOLOR TARGETS_COLOUR = D3DCOLOR_XRGB(10, 200, 30);

    for (bool ownTarget : {false, true}) {
        for (BOOL software : {FALSE, TRUE}) {
            for (DWORD flags : {MENU_FLAGS, MENU_FLAGS & ~TEXT_FILTERED}) {
                SCOPED_TRACE(testing::Message() << "own target " << ownTarget << ", software " << software
                                                << ", flags " << flags);
                for (IDirect3DSurface9* target : {game.target.Get(), game.second.Get()})
                    if (target) d->ColorFill(target, nullptr, TARGETS_COLOUR);
                const Pixels pixels = device.Draw(BACKGROUND, [&] {
                    game.Set(ownTarget);
                    ASSERT_EQ(d->SetSoftwareVertexProcessing(software), S_OK);
                    const ULONG textureReferences = ReferencesOf(game.texture.Get());
                    const ULONG shaderReferences = ReferencesOf(game.pixelShader.Get());
                    EXPECT_EQ(DrawText(*font, flags), S_OK);
                    game.ExpectUnchanged(ownTarget);
                    EXPECT_EQ(d->GetSoftwareVertexProcessing(), software);
                    EXPECT_EQ(ReferencesOf(game.texture.Get()), textureReferences);
                    EXPECT_EQ(ReferencesOf(game.pixelShader.Get()), shaderReferences);
                    // Back to the defaults the next round's clear and read-back rely on.
                    d->SetRenderTarget(1, nullptr);
                    d->SetRenderTarget(0, backBuffer.Get());
                    defaults->Apply();
                    const D3DVIEWPORT9 whole{0, 0, TestDevice::WIDTH, TestDevice::HEIGHT, 0.0f, 1.0f};
                    d->SetViewport(&whole);
                });
                EXPECT_TRUE(pixels == plain);
                // The game's own targets kept what they held.
                for (IDirect3DSurface9* target : {game.target.Get(), game.second.Get()}) {
                    if (!target) continue;
                    D3DSURFACE_DESC description{};
                    target->GetDesc(&description);
                    const Pixels held = ReadRenderTarget(d, target, description.Width, description.Height);
                    ASSERT_EQ(held.width, description.Width) << "target not read back";
                    EXPECT_EQ(CountIn(held, {0, 0, held.width, held.height},
                                      [](uint32_t pixel) {
                                          return (pixel & 0xFFFFFF) != (TARGETS_COLOUR & 0xFFFFFF);
                                      }),
                              0u);
                }
            }
        }
    }
    d->SetSoftwareVertexProcessing(FALSE);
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
        EXPECT_EQ(DrawText(*font, MENU_FLAGS), S_OK);
        device.get()->SetTexture(0, nullptr);
    });
    texture.Reset();
    EXPECT_EQ(watch.references, 1u);
}

// The text is drawn inside a scene: one of its own when the device is between scenes (as at
// Present), ended again; inside the game's scene when the game is still in one, which it
// leaves open for the game to end. Both fonts of a frame share the one scene and the one
// hand-back of the game's state (a state block of the frame's own), and a frame with nothing
// queued makes neither.
TEST_F(OverlayFontTest, OneSceneAndOneHandBackForAllFontsOfAFrame) {
    auto menu = MakeFont(14);
    auto notice = MakeFont(32);
    SceneRecorder recorder(device.get());
    ASSERT_EQ(Queue(*menu, MENU_TEXT, MENU_FLAGS), S_OK);
    ASSERT_EQ(Queue(*notice, "1. Docks", MENU_FLAGS), S_OK);
    EXPECT_EQ(DrawQueued(menu.get(), notice.get()), S_OK);
    SceneRecorder::Counts seen = SceneRecorder::Seen();
    EXPECT_EQ(seen.scenesBegun, 1);
    EXPECT_EQ(seen.scenesEnded, 1);
    EXPECT_EQ(seen.drawsInScene, 4); // a box and the glyphs per font
    EXPECT_EQ(seen.drawsOutsideScene, 0);
    EXPECT_EQ(seen.stateBlocksMade, 1);

    // Drawn: the batches are empty again, and an empty frame does nothing.
    SceneRecorder::Clear();
    EXPECT_EQ(DrawQueued(menu.get(), notice.get()), S_FALSE);
    EXPECT_EQ(SceneRecorder::Seen().scenesBegun, 0);
    EXPECT_EQ(SceneRecorder::Seen().stateBlocksMade, 0);

    SceneRecorder::Clear();
    ASSERT_EQ(device.get()->BeginScene(), S_OK);
    EXPECT_EQ(DrawText(*menu, MENU_FLAGS), S_OK);
    EXPECT_EQ(device.get()->EndScene(), S_OK); // the game's scene was still open
    seen = SceneRecorder::Seen();
    EXPECT_EQ(seen.scenesBegun, 1);
    EXPECT_EQ(seen.beginsRefused, 1);
    EXPECT_EQ(seen.scenesEnded, 1);
    EXPECT_EQ(seen.drawsInScene, 2);
    EXPECT_EQ(seen.drawsOutsideScene, 0);
}

// The atlas is all the font keeps on the device, in a pool a reset keeps: the device resets
// with it, and the font draws the same pixels afterwards.
// Released, nothing of it is left on the device.
TEST_F(OverlayFontTest, TheAtlasOutlivesAReset) {
    const ULONG bare = device.References();
    auto font = MakeFont(14);
    EXPECT_GT(device.References(), bare);
    const Pixels before = DrawMenuText(*font, MENU_FLAGS);

    ASSERT_EQ(device.Reset(), S_OK); // which a default-pool resource of the font's would refuse
    const Pixels after = DrawMenuText(*font, MENU_FLAGS);
    EXPECT_GT(CountIn(after, {0, 0, after.width, after.height}, IsWhite), 20u);
    EXPECT_TRUE(after == before);

    font->ReleaseDeviceResources();
    EXPECT_EQ(device.References(), bare);
}

TEST_F(OverlayFontTest, ReleasedFontDrawsNothing) {
    auto font = MakeFont(14);
    font->ReleaseDeviceResources();
    const Pixels pixels = DrawMenuText(*font, MENU_FLAGS);
    EXPECT_TRUE(OnlyBackground(pixels));
    EXPECT_EQ(font->ResetBatch(), E_FAIL);
    EXPECT_EQ(DrawQueued(font.get()), S_FALSE);
}

constexpr int CAPTURE_SLOT = 4; // of IDirect3DStateBlock9
using CaptureMethod = HRESULT(STDMETHODCALLTYPE*)(IDirect3DStateBlock9*);
HRESULT STDMETHODCALLTYPE RefuseCapture(IDirect3DStateBlock9*) { return D3DERR_INVALIDCALL; }

// When the game's state cannot be taken the frame goes without the text, the game's states
// untouched, and the log says so once, with the call and its result.
TEST_F(OverlayFontTest, AFrameWhoseStateCannotBeSavedHasNoTextAndIsLoggedOnce) {
    auto font = MakeFont(14);
    TempFolder folder;
    std::filesystem::create_directories(folder / L"MODS");
    StartModuleLog(folder / L"MODS");
    GameStates game(device.get());
    Microsoft::WRL::ComPtr<IDirect3DStateBlock9> defaults;
    ASSERT_EQ(device.get()->CreateStateBlock(D3DSBT_ALL, &defaults), S_OK);
    // A recorded block, of the class the hand-back records each frame.
    Microsoft::WRL::ComPtr<IDirect3DStateBlock9> recorded;
    ASSERT_EQ(device.get()->BeginStateBlock(), S_OK);
    ASSERT_EQ(device.get()->EndStateBlock(&recorded), S_OK);
    {
        const MethodPatch refused(recorded.Get(), CAPTURE_SLOT, reinterpret_cast<void*>(&RefuseCapture));
        for (int frame = 0; frame < 2; ++frame) {
            const Pixels pixels = device.Draw(BACKGROUND, [&] {
                game.Set(false);
                EXPECT_EQ(DrawText(*font, MENU_FLAGS), D3DERR_INVALIDCALL);
                game.ExpectUnchanged(false);
                defaults->Apply();
            });
            EXPECT_TRUE(OnlyBackground(pixels)) << frame;
        }
    }
    StopModuleLog();
    const std::string log = ReadBytes(folder / L"MODS" / L"Vantor.log").value_or("");
    const std::string line =
        "(Capture failed: 0x8876086C: the device refused what was asked of it (D3DERR_INVALIDCALL)); this is "
        "said once\r\n";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line), log.rfind(line)) << log;
    // The next frame whose state can be taken has the text again.
    EXPECT_FALSE(OnlyBackground(DrawMenuText(*font, MENU_FLAGS)));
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

// A Direct3D 9Ex device refuses managed textures: there the atlas goes into the default pool
// (through system memory), which such a device keeps across resets. It draws as on any other
// device, and after a reset with the font alive.
TEST(OverlayFontExtended, DrawsOnADirect3D9ExDeviceAcrossResets) {
    TestDevice plainDevice;
    TestDevice extended(true);
    ASSERT_EQ(plainDevice.CreationResult(), S_OK) << "no Direct3D 9 device";
    ASSERT_EQ(extended.CreationResult(), S_OK) << "no Direct3D 9Ex device";
    const auto draw = [](TestDevice& device, OverlayFont& font) {
        OverlayHandBack handBack;
        EXPECT_EQ(handBack.Prepare(device.get()), S_OK);
        return device.Draw(BACKGROUND, [&] {
            EXPECT_EQ(Queue(font, MENU_TEXT, MENU_FLAGS), S_OK);
            EXPECT_EQ(OverlayCanvas(device.get(), &font, nullptr, handBack).Draw(), S_OK);
        });
    };
    OverlayFont plainFont("Consolas", 14, 0), extendedFont("Consolas", 14, 0);
    ASSERT_EQ(plainFont.CreateAtlas(plainDevice.get()), S_OK);
    ASSERT_EQ(extendedFont.CreateAtlas(extended.get()), S_OK);
    const Pixels expected = draw(plainDevice, plainFont);
    ASSERT_EQ(expected.width, TestDevice::WIDTH);
    EXPECT_TRUE(draw(extended, extendedFont) == expected);
    ASSERT_EQ(extended.Reset(), S_OK);
    EXPECT_TRUE(draw(extended, extendedFont) == expected);
}

constexpr int CREATE_TEXTURE_SLOT = 23;
HRESULT STDMETHODCALLTYPE RefuseTexture(IDirect3DDevice9*, UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
                                        IDirect3DTexture9**, HANDLE*) {
    return D3DERR_OUTOFVIDEOMEMORY;
}

// A font whose atlas cannot be made keeps nothing and draws nothing.
TEST(OverlayFontFailure, FailedAtlasHoldsNothingAndDrawsNothing) {
    TestDevice device;
    ASSERT_EQ(device.CreationResult(), S_OK) << "no Direct3D 9 device";
    const ULONG bare = device.References();
    OverlayFont font("Consolas", 14, 0);
    {
        const MethodPatch refused(device.get(), CREATE_TEXTURE_SLOT, reinterpret_cast<void*>(&RefuseTexture));
        EXPECT_EQ(font.CreateAtlas(device.get()), D3DERR_OUTOFVIDEOMEMORY);
    }
    EXPECT_FALSE(font.HasAtlas());
    EXPECT_EQ(device.References(), bare);
    OverlayHandBack handBack;
    ASSERT_EQ(handBack.Prepare(device.get()), S_OK);
    const Pixels pixels = device.Draw(BACKGROUND, [&] {
        EXPECT_EQ(Queue(font, MENU_TEXT, MENU_FLAGS), E_FAIL);
        EXPECT_EQ(OverlayCanvas(device.get(), &font, nullptr, handBack).Draw(), S_FALSE);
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
