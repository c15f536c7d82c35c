#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Measuring and laying out 8-bit text on a font's glyph table: the plain computations behind
// the overlay font, kept free of Direct3D so they build and fuzz natively.

// DrawString flags.
inline constexpr uint32_t TEXT_CENTER = 0x01;       // centred on x (ignored with TEXT_RIGHT)
inline constexpr uint32_t TEXT_FILTERED = 0x02;     // accepted; text is drawn point-filtered either way
inline constexpr uint32_t TEXT_BACKGROUND = 0x04;   // a box in the box colour behind the text
inline constexpr uint32_t TEXT_CODE_COLOURS = 0x08; // glyphs take the colour of the last caret code
inline constexpr uint32_t TEXT_RIGHT = 0x10;        // x is the right edge
inline constexpr uint32_t TEXT_SHADOW = 0x20;       // a drop shadow under every glyph
inline constexpr uint32_t TEXT_GRADIENT = 0x40;     // corner shading by position in the string

// Both vertex buffers hold this many vertices; past BATCH_LIMIT no more work is taken.
inline constexpr uint32_t BATCH_CAPACITY = 4096;
inline constexpr uint32_t BATCH_LIMIT = 4090;
inline constexpr uint32_t SHADOW_COLOUR = 0x9A000000;

// Glyph table rows: character codes 32..127.
inline constexpr unsigned FIRST_GLYPH = 32;
inline constexpr size_t GLYPH_COUNT = 96;

// One glyph cell in normalised atlas coordinates, spacing included on both sides.
struct GlyphEntry {
    float tx1 = 0.0f;
    float ty1 = 0.0f;
    float tx2 = 0.0f;
    float ty2 = 0.0f;
};
using GlyphTable = std::array<GlyphEntry, GLYPH_COUNT>;

// Pre-transformed vertices in screen pixels, laid out as their vertex formats.
inline constexpr uint32_t GLYPH_VERTEX_FVF = 0x144; // XYZRHW | DIFFUSE | TEX1
inline constexpr uint32_t BOX_VERTEX_FVF = 0x44;    // XYZRHW | DIFFUSE
struct GlyphVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};
struct BoxVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
};
static_assert(sizeof(GlyphVertex) == 28 && sizeof(BoxVertex) == 20);

// What measuring and laying out need of a font: its atlas size, the factor by which atlas and
// font were shrunk to fit the device (1 when they were not), and the glyph cells.
struct FontMetrics {
    uint32_t atlasWidth = 0;
    uint32_t atlasHeight = 0;
    float textScale = 1.0f;
    GlyphTable glyphTable{};
};

// The vertices queued in one frame: the start of each locked buffer (BATCH_CAPACITY vertices
// each) and how much of it is filled. Vertices are addressed by the counts, so a batch can
// never be written past its capacity whatever the call order.
struct TextBatch {
    GlyphVertex* glyphWritePointer = nullptr;
    BoxVertex* boxWritePointer = nullptr;
    uint32_t glyphTriangleCount = 0;
    uint32_t boxVertexCount = 0;
};

struct TextSize {
    int32_t width = 0;
    int32_t height = 0;
};

// Width of the widest line and one row height per line, in atlas pixels (not divided by
// textScale). Caret codes, bytes below 32 other than newline, and bytes from 128 add nothing.
TextSize MeasureText(const FontMetrics& font, std::string_view text);

// A rectangle in screen pixels; right and bottom are exclusive.
struct PixelRect {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    bool Overlaps(const PixelRect& other) const {
        return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
    }
};

// The background box of a string measuring `size` whose first line starts at (x, y): 2 pixels
// left and right of it and 1 above and below, from the unaligned position. Glyph shadows stay
// inside it.
PixelRect BackgroundBox(float x, float y, TextSize size);

// Queues the background box of a string at (x, y), where the unaligned string would be.
// False, with nothing queued, when the box buffer is past BATCH_LIMIT or not locked.
bool QueueBackgroundBox(const FontMetrics& font, TextBatch& batch, float x, float y, std::string_view text,
                        uint32_t boxColour);

// Queues the glyph quads of a string whose first line starts at (x, y) before alignment.
// False when the glyph buffer is not locked or fills up: the string is cut before the first
// glyph that would not fit, and what was queued stays queued.
bool QueueGlyphs(const FontMetrics& font, TextBatch& batch, float x, float y, uint32_t colour,
                 std::string_view text, uint32_t flags);

// Whether text[index] starts a caret code: '^' followed by a digit.
bool IsColourCode(std::string_view text, size_t index);

// The colour of caret code '0'..'9' (anything else is white) with the given alpha.
uint32_t CodeColour(char code, uint8_t alpha);
// Corner shades of TEXT_GRADIENT; both keep alpha.
uint32_t LightenColour(uint32_t colour);
uint32_t DarkenColour(uint32_t colour);

// Truncates toward zero, saturating at the 32-bit range (NaN gives 0).
int32_t TruncateToInt32(float value);
