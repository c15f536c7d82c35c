// The glyph atlas's size, packing and texels, without GDI or a device.

#include "graphics/glyph_atlas.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each size is picked by a strict comparison, so 60.0 points stays at 1024 while 60.5 moves up to
// 2048; the same holds at 30 and 15. A size above the device's maximum width is cut to that width,
// and textScale is the size used over the size wanted: 40 points wants 1024, gets 512 and scales
// by 0.5.
TEST(ChooseAtlasSize, StepsAtStrictBoundsAndShrinksToTheDevice) {
    struct Case {
        float points;
        uint32_t maxTextureWidth;
        uint32_t size;
        float textScale;
    };
    const Case cases[] = {
        {60.5f, 8192, 2048, 1.0f}, {60.0f, 8192, 1024, 1.0f}, {30.5f, 8192, 1024, 1.0f},
        {30.0f, 8192, 512, 1.0f},  {15.5f, 8192, 512, 1.0f},  {15.0f, 8192, 256, 1.0f},
        {1.0f, 8192, 256, 1.0f},   {40.0f, 512, 512, 0.5f},   {64.0f, 2048, 2048, 1.0f},
        {64.0f, 512, 512, 0.25f},  {14.0f, 128, 128, 0.5f},
    };
    for (const Case& c : cases) {
        const AtlasChoice choice = ChooseAtlasSize(c.points, c.maxTextureWidth);
        EXPECT_EQ(choice.size, c.size) << c.points << " on " << c.maxTextureWidth;
        // Exact float comparison works because the expected scales are powers of two.
        EXPECT_EQ(choice.textScale, c.textScale) << c.points << " on " << c.maxTextureWidth;
    }
}

TEST(PackGlyphs, FillsRowsInCodeOrderWithSpacingOnBothSides) {
    std::array<GlyphExtent, RASTERISED_COUNT> extents;
    extents.fill({10, 12});
    const GlyphPacking packing = PackGlyphs(extents, 64, 1);

    // x advances by 12; 49 + 10 + 1 still fits 64, 61 + 10 + 1 does not.
    const GlyphOrigin expected[] = {{1, 0},   {13, 0},  {25, 0},  {37, 0},  {49, 0}, {1, 13},
                                    {13, 13}, {25, 13}, {37, 13}, {49, 13}, {1, 26}};
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(packing.origins[i].x, expected[i].x) << i;
        EXPECT_EQ(packing.origins[i].y, expected[i].y) << i;
    }

    // Texture coordinates take in the spacing: glyph 0 is drawn at x 1 but spans 0 to 1 + 10 + 1 =
    // 12 texels.
    const GlyphEntry& first = packing.glyphTable[0];
    EXPECT_EQ(first.tx1, 0.0f);
    EXPECT_EQ(first.ty1, 0.0f);
    EXPECT_EQ(first.tx2, 12.0f / 64.0f);
    EXPECT_EQ(first.ty2, 12.0f / 64.0f);
    // Entry 6 is the second glyph of the second row, with origin (13, 13).
    const GlyphEntry& second = packing.glyphTable[6];
    EXPECT_EQ(second.tx1, 12.0f / 64.0f);
    EXPECT_EQ(second.ty1, 13.0f / 64.0f);
    EXPECT_EQ(second.tx2, 24.0f / 64.0f);
    EXPECT_EQ(second.ty2, 25.0f / 64.0f);

    // DEL is not rasterised: its row is zero and it measures as nothing.
    const GlyphEntry& del = packing.glyphTable[GLYPH_COUNT - 1];
    EXPECT_EQ(del.tx1, 0.0f);
    EXPECT_EQ(del.tx2, 0.0f);
    EXPECT_EQ(del.ty2, 0.0f);
}

TEST(PackGlyphs, WrapsWhenTheTallGlyphStartsARow) {
    std::array<GlyphExtent, RASTERISED_COUNT> extents;
    extents.fill({10, 12});
    // Five 10-wide glyphs fill a 64-wide row, so index 5 is the first to wrap.
    extents[5] = {10, 20};
    const GlyphPacking packing = PackGlyphs(extents, 64, 1);
    EXPECT_EQ(packing.origins[5].y, 21); // the wrapping glyph's own height plus one
    // Glyph 10 starts the third row: 21 + 12 + 1.
    EXPECT_EQ(packing.origins[10].y, 34);
}

// A zero nibble gives 0x0000, not transparent white 0x0FFF, and the upper three bytes have no
// effect.
TEST(AtlasTexel, WhiteWithTheHighNibbleOfTheLowestByteAsAlpha) {
    const std::pair<uint32_t, uint16_t> cases[] = {{0x00000000, 0x0000}, {0x0000000F, 0x0000},
                                                   {0x00000010, 0x1FFF}, {0x000000F0, 0xFFFF},
                                                   {0x00FFFF80, 0x8FFF}, {0xFFFFFF00, 0x0000}};
    for (auto [pixel, texel] : cases) EXPECT_EQ(AtlasTexel(pixel), texel) << std::hex << pixel;
}

// The pitch counts bytes, and the 0xAB padding must survive. Texels are stored low byte first, so
// 0x80 becomes 0x8FFF and lands as FF 8F.
TEST(ConvertAtlas, WritesTopDownRowsAtThePitch) {
    const uint32_t bitmap[] = {0x00, 0xF0, 0x80, 0x00};
    std::vector<uint8_t> texels(2 * 6, 0xAB); // 4 bytes of texels and 2 of padding per row
    ConvertAtlas(bitmap, 2, texels.data(), 6);
    const std::vector<uint8_t> expected = {0x00, 0x00, 0xFF, 0xFF, 0xAB, 0xAB,
                                           0xFF, 0x8F, 0x00, 0x00, 0xAB, 0xAB};
    EXPECT_EQ(texels, expected);
}

} // namespace
