// The overlay font on a real Direct3D 9 device: what it draws, read back from the back buffer,
// and what it leaves of the game's states and resources. Pixel checks hold for whatever font
// stands in for "Consolas".

#include "graphics/d3d9_test_device.h"
#include "graphics/overlay_font.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(
        CountIn(pixels, {0, 0, pixels.width, pixels.height}, [](uint32_t p) { return !IsGrey(p, 200, 0); }),
        0u);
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

TEST_F(OverlayFontTest, DrawingGivesTheGameItsStatesBack) {
    Microsoft::WRL::ComPtr<IDirect3DTexture9> gameTexture;
    ASSERT_EQ(device.get()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                          gameTexture.GetAddressOf(), nullptr),
              S_OK);
    struct State {
        D3DRENDERSTATETYPE state;
        DWORD value;
    };
    const State renderStates[] = {
        {D3DRS_ZENABLE, D3DZB_TRUE},    {D3DRS_ALPHABLENDENABLE, FALSE},
        {D3DRS_ALPHATESTENABLE, FALSE}, {D3DRS_ALPHAREF, 77},
        {D3DRS_ALPHAFUNC, D3DCMP_LESS}, {D3DRS_FILLMODE, D3DFILL_WIREFRAME},
        {D3DRS_CULLMODE, D3DCULL_NONE}, {D3DRS_FOGENABLE, TRUE},
        {D3DRS_SRCBLEND, D3DBLEND_ONE}, {D3DRS_DESTBLEND, D3DBLEND_ZERO},
        {D3DRS_CLIPPING, FALSE},        {D3DRS_STENCILENABLE, TRUE},
    };
    struct StageState {
        DWORD stage;
        D3DTEXTURESTAGESTATETYPE state;
        DWORD value;
    };
    const StageState stageStates[] = {
        {0, D3DTSS_COLOROP, D3DTOP_SELECTARG2}, {0, D3DTSS_COLORARG1, D3DTA_CURRENT},
        {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1}, {0, D3DTSS_TEXCOORDINDEX, 1},
        {1, D3DTSS_COLOROP, D3DTOP_MODULATE},
    };

    for (bool filtered : {false, true}) {
        auto font = MakeFont(14);
        device.Draw(BACKGROUND, [&] {
            IDirect3DDevice9* d = device.get();
            for (const State& s : renderStates) d->SetRenderState(s.state, s.value);
            for (const StageState& s : stageStates) d->SetTextureStageState(s.stage, s.state, s.value);
            d->SetTexture(0, gameTexture.Get());
            d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
            d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
            d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);

            const DWORD flags = filtered ? MENU_FLAGS : (MENU_FLAGS & ~TEXT_FILTERED);
            EXPECT_EQ(font->DrawStringBatch(5.0f, 5.0f, 0xFFFFFFFF, MENU_TEXT, flags, BOX_COLOUR), S_OK);
        });
        IDirect3DDevice9* d = device.get();
        for (const State& s : renderStates) {
            DWORD value = 0;
            d->GetRenderState(s.state, &value);
            EXPECT_EQ(value, s.value) << "render state " << s.state;
        }
        for (const StageState& s : stageStates) {
            DWORD value = 0;
            d->GetTextureStageState(s.stage, s.state, &value);
            EXPECT_EQ(value, s.value) << "stage " << s.stage << " state " << s.state;
        }
        Microsoft::WRL::ComPtr<IDirect3DBaseTexture9> texture;
        d->GetTexture(0, texture.GetAddressOf());
        EXPECT_EQ(texture.Get(), gameTexture.Get());
        DWORD minFilter = 0, magFilter = 0, mipFilter = 0;
        d->GetSamplerState(0, D3DSAMP_MINFILTER, &minFilter);
        d->GetSamplerState(0, D3DSAMP_MAGFILTER, &magFilter);
        d->GetSamplerState(0, D3DSAMP_MIPFILTER, &mipFilter);
        // Filtered text leaves linear filtering on the game's sampler.
        EXPECT_EQ(minFilter, filtered ? D3DTEXF_LINEAR : D3DTEXF_ANISOTROPIC);
        EXPECT_EQ(magFilter, filtered ? D3DTEXF_LINEAR : D3DTEXF_POINT);
        EXPECT_EQ(mipFilter, D3DTEXF_LINEAR);
    }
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
    EXPECT_EQ(
        CountIn(pixels, {0, 0, pixels.width, pixels.height}, [](uint32_t p) { return !IsGrey(p, 200, 0); }),
        0u);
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
    EXPECT_EQ(
        CountIn(pixels, {0, 0, pixels.width, pixels.height}, [](uint32_t p) { return !IsGrey(p, 200, 0); }),
        0u);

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
