#pragma once

#include "graphics/text_layout.h"

#include <array>
#include <cstdint>

// How a font's printable characters are laid out in its square texture atlas, and how the
// rasterised bitmap becomes texels: the plain computations behind the overlay font's atlas.

// Printable characters rasterised into the atlas: ' ' (32) through '~' (126).
inline constexpr unsigned LAST_RASTERISED = 126;
inline constexpr size_t RASTERISED_COUNT = LAST_RASTERISED - FIRST_GLYPH + 1;

struct AtlasChoice {
    uint32_t size;   // width and height in texels
    float textScale; // 1, or the factor by which atlas and font shrink to fit the device
};

// Above 60 points 2048, above 30 1024, above 15 512, else 256; a device whose textures are
// narrower than that gets its maximum and a matching textScale.
AtlasChoice ChooseAtlasSize(float pointSize, uint32_t maxTextureWidth);

// Extent of one character as GDI measures it, and where it is drawn in the bitmap.
struct GlyphExtent {
    int32_t cx = 0;
    int32_t cy = 0;
};
struct GlyphOrigin {
    int32_t x = 0;
    int32_t y = 0;
};

struct GlyphPacking {
    std::array<GlyphOrigin, RASTERISED_COUNT> origins; // per character from ' '
    GlyphTable glyphTable;                             // row 95 (127) stays zero: it has no glyph
};

// Places the characters in code order along rows, glyphSpacing free on each side of every
// glyph; a glyph that would pass the right edge starts a new row below the current glyph's
// height. Rows past the bottom are not checked: their glyphs are cut off.
GlyphPacking PackGlyphs(const std::array<GlyphExtent, RASTERISED_COUNT>& extents, uint32_t atlasSize,
                        uint32_t glyphSpacing);

// An A4R4G4B4 texel from a pixel of the white-on-black 32-bit bitmap: white with the high
// nibble of the pixel's lowest byte as alpha, or fully clear.
uint16_t AtlasTexel(uint32_t bitmapPixel);

// Converts a size x size top-down bitmap into texel rows `pitch` bytes apart.
void ConvertAtlas(const uint32_t* bitmap, uint32_t size, uint8_t* texels, int32_t pitch);
