/*
 * Picks an atlas size, places the glyphs in it and turns the drawn bitmap into 16-bit texels. No
 * state is kept between calls: the size from ChooseAtlasSize feeds PackGlyphs and ConvertAtlas,
 * and glyphs must be drawn at the packed origins before ConvertAtlas reads the bitmap.
 */
#include "graphics/glyph_atlas.h"

#include <cstring>

AtlasChoice ChooseAtlasSize(float pointSize, uint32_t maxTextureWidth) {
    uint32_t size = 256;
    if (pointSize > 60.0f) {
        size = 2048;
    } else if (pointSize > 30.0f) {
        size = 1024;
    } else if (pointSize > 15.0f) {
        size = 512;
    }
    // A 40 point font wants 1024; with a limit of 512 it gets {512, 0.5}.
    if (size <= maxTextureWidth) return {size, 1.0f};
    return {maxTextureWidth, static_cast<float>(maxTextureWidth) / static_cast<float>(size)};
}

GlyphPacking PackGlyphs(const std::array<GlyphExtent, RASTERISED_COUNT>& extents, uint32_t atlasSize,
                        uint32_t glyphSpacing) {
    GlyphPacking packing{};
    const int64_t spacing = glyphSpacing;
    const auto size = static_cast<float>(atlasSize);
    int64_t x = spacing;
    int64_t y = 0;
    for (size_t i = 0; i < RASTERISED_COUNT; ++i) {
        const GlyphExtent extent = extents[i];
        if (x + extent.cx + spacing > int64_t{atlasSize}) {
            y += extent.cy + 1;
            x = spacing;
        }
        packing.origins[i] = {static_cast<int32_t>(x), static_cast<int32_t>(y)};
        // The cell includes the spacing on both sides, the origin does not. With spacing 1 and cx
        // 10 the first glyph is drawn at x 1, its cell spans 0 to 12 and the next origin is 13, so
        // neighbouring cells touch without overlapping.
        packing.glyphTable[i] = {static_cast<float>(x - spacing) / size, static_cast<float>(y) / size,
                                 static_cast<float>(x + extent.cx + spacing) / size,
                                 static_cast<float>(y + extent.cy) / size};
        x += extent.cx + 2 * spacing;
    }
    return packing;
}

uint16_t AtlasTexel(uint32_t bitmapPixel) {
    // A lowest byte of 0xC8 gives nibble 12 and texel 0xCFFF; bytes below 0x10 give 0.
    const auto intensity = static_cast<uint16_t>((bitmapPixel >> 4) & 0x0F);
    return intensity > 0 ? static_cast<uint16_t>((intensity << 12) | 0x0FFF) : uint16_t{0};
}

void ConvertAtlas(const uint32_t* bitmap, uint32_t size, uint8_t* texels, int32_t pitch) {
    for (uint32_t row = 0; row < size; ++row) {
        uint8_t* target = texels + static_cast<ptrdiff_t>(row) * pitch;
        for (uint32_t column = 0; column < size; ++column) {
            const uint16_t texel = AtlasTexel(bitmap[size_t{size} * row + column]);
            std::memcpy(target + size_t{column} * sizeof texel, &texel, sizeof texel);
        }
    }
}
