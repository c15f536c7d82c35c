#include "graphics/text_layout.h"

#include <cmath>

namespace {

constexpr uint32_t VERTICES_PER_QUAD = 6;
// position / length below this is the start of a string, above END_THIRD its end.
constexpr float START_THIRD = 0.33333334f;
constexpr float END_THIRD = 0.6666667f;

// Takes an unsigned char because a plain char from 128 up may be negative. The range is 32 to 127.
bool HasGlyph(unsigned char c) { return c >= FIRST_GLYPH && c < FIRST_GLYPH + GLYPH_COUNT; }

// Call only after HasGlyph has accepted c: a smaller code would wrap the index, and the table
// lookup is unchecked.
const GlyphEntry& Glyph(const FontMetrics& font, unsigned char c) { return font.glyphTable[c - FIRST_GLYPH]; }

// With an atlas 256 wide, a cell from 0.25 to 0.3125 is 16 pixels wide.
float CellWidth(const FontMetrics& font, const GlyphEntry& glyph) {
    return (glyph.tx2 - glyph.tx1) * static_cast<float>(font.atlasWidth);
}

float CellHeight(const FontMetrics& font, const GlyphEntry& glyph) {
    return (glyph.ty2 - glyph.ty1) * static_cast<float>(font.atlasHeight);
}

// The space's cell height: one row of text, as measured and as stepped by a newline.
float RowHeight(const FontMetrics& font) { return CellHeight(font, Glyph(font, ' ')); }

// Subtracting from the capacity, after checking queued against it, keeps the unsigned sum from
// wrapping. With 4086 vertices queued, 6 more fit but 12 do not.
bool Fits(uint32_t queued, uint32_t more) {
    return queued <= BATCH_CAPACITY && more <= BATCH_CAPACITY - queued;
}

// The diffuse colours of one quad's corners.
struct Corners {
    uint32_t bottomLeft, topLeft, bottomRight, topRight;
};

Corners Flat(uint32_t colour) { return {colour, colour, colour, colour}; }

// `along` is the one-based byte position divided by the length. In a six-byte string, byte 1 gets
// a lighter top-left corner, bytes 2 to 4 are flat, and bytes 5 and 6 also get a darker
// bottom-right corner.
Corners Gradient(uint32_t colour, float along) {
    if (along < START_THIRD) return {colour, LightenColour(colour), colour, colour};
    if (along <= END_THIRD) return Flat(colour);
    return {colour, LightenColour(colour), DarkenColour(colour), colour};
}

// Six vertices: bottom-left, top-left, bottom-right, top-right, bottom-right, top-left.
void WriteQuad(GlyphVertex* out, float left, float top, float right, float bottom, const GlyphEntry& glyph,
               const Corners& colours) {
    // Both triangles run clockwise on screen, the front face under Direct3D's default culling. The
    // z and rhw of 1 suit vertices that are already transformed.
    out[0] = {left, bottom, 1.0f, 1.0f, colours.bottomLeft, glyph.tx1, glyph.ty2};
    out[1] = {left, top, 1.0f, 1.0f, colours.topLeft, glyph.tx1, glyph.ty1};
    out[2] = {right, bottom, 1.0f, 1.0f, colours.bottomRight, glyph.tx2, glyph.ty2};
    out[3] = {right, top, 1.0f, 1.0f, colours.topRight, glyph.tx2, glyph.ty1};
    out[4] = {right, bottom, 1.0f, 1.0f, colours.bottomRight, glyph.tx2, glyph.ty2};
    out[5] = {left, top, 1.0f, 1.0f, colours.topLeft, glyph.tx1, glyph.ty1};
}

// Applies the channel steps in order; each step that matches adds its amount.
uint32_t ShadeChannels(uint32_t colour, uint8_t (*shade)(uint8_t)) {
    // Alpha is copied as it is; the loop then shades the three lower bytes separately, so no carry
    // can pass between channels.
    uint32_t result = colour & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        result |= uint32_t{shade(static_cast<uint8_t>(colour >> shift))} << shift;
    }
    return result;
}

// The steps cascade: 0 becomes 32, 64, 96, 127 and then 158, while 200 meets only the last test
// and becomes 231. Each limit leaves room for its addition, so the byte cannot wrap (224 gives
// 255).
uint8_t Lighten(uint8_t value) {
    if (value <= 96) value += 32;
    if (value <= 128) value += 32;
    if (value <= 160) value += 32;
    if (value <= 192) value += 31;
    if (value <= 224) value += 31;
    return value;
}

// The steps cascade downwards: 128 becomes 112, 80, 49 and then 18. Values below 32 stay as they
// are, and each limit is at least the amount subtracted, so nothing wraps below 0.
uint8_t Darken(uint8_t value) {
    if (value >= 112) value -= 16;
    if (value >= 96) value -= 32;
    if (value >= 64) value -= 31;
    if (value >= 32) value -= 31;
    return value;
}

} // namespace

int32_t TruncateToInt32(float value) {
    // The negated comparison also catches NaN, which then fails the second test and gives 0.
    // Converting an out-of-range float would be undefined, so both ends are handled before the
    // cast.
    if (!(value > -2147483648.0f)) return value < 0.0f ? INT32_MIN : 0;
    if (value >= 2147483648.0f) return INT32_MAX;
    return static_cast<int32_t>(value);
}

// `index` must lie inside the text. A caret as the last byte is an ordinary glyph.
bool IsColourCode(std::string_view text, size_t index) {
    return text[index] == '^' && index + 1 < text.size() && text[index + 1] >= '0' && text[index + 1] <= '9';
}

TextSize MeasureText(const FontMetrics& font, std::string_view text) {
    const float rowHeight = RowHeight(font);
    // Starts at one row, so empty text is still one row high and a trailing newline adds another.
    float height = rowHeight;
    float rowWidth = 0.0f;
    float width = 0.0f;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (IsColourCode(text, i)) {
            ++i;
        } else if (c == '\n') {
            height += rowHeight;
            rowWidth = 0.0f;
        } else if (HasGlyph(c)) {
            rowWidth += CellWidth(font, Glyph(font, c));
            if (rowWidth > width) width = rowWidth;
        }
    }
    return {TruncateToInt32(width), TruncateToInt32(height)};
}

PixelRect BackgroundBox(float x, float y, TextSize size) {
    return {x - 2.0f, y - 1.0f, std::trunc(x) + static_cast<float>(size.width) + 2.0f,
            std::trunc(y) + static_cast<float>(size.height) + 1.0f};
}

bool QueueBackgroundBox(const FontMetrics& font, TextBatch& batch, float x, float y, std::string_view text,
                        uint32_t boxColour) {
    if (!batch.boxWritePointer || batch.boxVertexCount > BATCH_LIMIT ||
        !Fits(batch.boxVertexCount, VERTICES_PER_QUAD))
        return false;
    const auto [left, top, right, bottom] = BackgroundBox(x, y, MeasureText(font, text));
    BoxVertex* out = batch.boxWritePointer + batch.boxVertexCount;
    out[0] = {left, top, 1.0f, 1.0f, boxColour};
    out[1] = {right, top, 1.0f, 1.0f, boxColour};
    out[2] = {left, bottom, 1.0f, 1.0f, boxColour};
    out[3] = {left, bottom, 1.0f, 1.0f, boxColour};
    out[4] = {right, top, 1.0f, 1.0f, boxColour};
    out[5] = {right, bottom, 1.0f, 1.0f, boxColour};
    batch.boxVertexCount += VERTICES_PER_QUAD;
    return true;
}

bool QueueGlyphs(const FontMetrics& font, TextBatch& batch, float x, float y, uint32_t colour,
                 std::string_view text, uint32_t flags) {
    if (!batch.glyphWritePointer) return false;
    if (flags & TEXT_RIGHT) {
        // The shift uses the widest line, so a text of several lines moves as one block and its
        // lines share a left edge.
        x -= static_cast<float>(MeasureText(font, text).width);
    } else if (flags & TEXT_CENTER) {
        x -= static_cast<float>(MeasureText(font, text).width) / 2.0f;
    }
    const float rowHeight = RowHeight(font);
    const float length = static_cast<float>(text.size());
    const uint32_t quadsPerGlyph = (flags & TEXT_SHADOW) ? 2 : 1;
    float penX = x;
    uint32_t current = colour;
    // With TEXT_CODE_COLOURS, glyphs before the first code are opaque white, not `colour`.
    uint32_t codeColour = 0xFFFFFFFF;
    size_t position = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (batch.glyphTriangleCount * 3 > BATCH_LIMIT) return false;
        ++position;
        const auto c = static_cast<unsigned char>(text[i]);
        if (IsColourCode(text, i)) {
            // The alpha comes from the colour in use, so a leading "^1" with colour 0x80FFFFFF
            // gives 0x80FF0000. Without TEXT_CODE_COLOURS the code is still skipped but changes
            // nothing.
            codeColour = CodeColour(text[i + 1], static_cast<uint8_t>(current >> 24));
            // Both bytes of a code count, which keeps position at i + 1 and lets the last byte
            // reach exactly 1 in the gradient.
            ++position;
            ++i;
            continue;
        }
        if (c == '\n') {
            y += rowHeight;
            penX = x;
            continue;
        }
        if (!HasGlyph(c)) continue;
        const GlyphEntry& glyph = Glyph(font, c);
        const float width = CellWidth(font, glyph) / font.textScale;
        const float height = CellHeight(font, glyph) / font.textScale;
        // Spaces move the pen without using any vertices.
        if (c == ' ') {
            penX += width;
            continue;
        }
        if (flags & TEXT_CODE_COLOURS) current = codeColour;

        const uint32_t queued = batch.glyphTriangleCount * 3;
        // Shadow and glyph are checked together, so a shadow is never queued without its glyph.
        if (!Fits(queued, quadsPerGlyph * VERTICES_PER_QUAD)) return false;
        GlyphVertex* out = batch.glyphWritePointer + queued;
        if (flags & TEXT_SHADOW) {
            // The shadow is queued first so that the glyph, later in the same list, is drawn over
            // it.
            WriteQuad(out, penX + 1.0f, y + 1.0f, penX + width + 1.0f, y + height + 1.0f, glyph,
                      Flat(SHADOW_COLOUR));
            out += VERTICES_PER_QUAD;
            batch.glyphTriangleCount += 2;
        }
        const Corners corners = (flags & TEXT_GRADIENT)
                                    ? Gradient(current, static_cast<float>(position) / length)
                                    : Flat(current);
        // The half-pixel shift puts texel centres on pixel centres.
        WriteQuad(out, penX - 0.5f, y - 0.5f, penX + width - 0.5f, y + height - 0.5f, glyph, corners);
        batch.glyphTriangleCount += 2;
        penX += width;
    }
    return true;
}

// The digit '0' has no case and takes the white default. Code '4' with alpha 0x80 gives
// 0x80FFFF00.
uint32_t CodeColour(char code, uint8_t alpha) {
    uint32_t rgb = 0xFFFFFF;
    switch (code) {
    case '1':
        rgb = 0xFF0000;
        break;
    case '2':
        rgb = 0x00FF00;
        break;
    case '3':
        rgb = 0x0000FF;
        break;
    case '4':
        rgb = 0xFFFF00;
        break;
    case '5':
        rgb = 0x660099;
        break;
    case '6':
        rgb = 0xFF1493;
        break;
    case '7':
        rgb = 0xFFA500;
        break;
    case '8':
        rgb = 0xADD8E6;
        break;
    case '9':
        rgb = 0x000000;
        break;
    default:
        break;
    }
    return (uint32_t{alpha} << 24) | rgb;
}

// For example, 0xFF0000C8 becomes 0xFF9E9EE7: each 0 rises to 158 and 200 rises to 231.
uint32_t LightenColour(uint32_t colour) { return ShadeChannels(colour, Lighten); }

// For example, 0xFF808080 becomes 0xFF121212.
uint32_t DarkenColour(uint32_t colour) { return ShadeChannels(colour, Darken); }
