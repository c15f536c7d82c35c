// Lays out arbitrary bytes with arbitrary flags, again and again into one batch: no vertex is
// ever written past a buffer's capacity (the buffers are exactly that large) and no glyph is
// read outside the table (subscripts are checked in this build).

#include "graphics/glyph_atlas.h"
#include "graphics/text_layout.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// A variable-width font packed as the atlas packs it.
FontMetrics MakeFont(float textScale) {
    std::array<GlyphExtent, RASTERISED_COUNT> extents;
    for (size_t i = 0; i < RASTERISED_COUNT; ++i) extents[i] = {static_cast<int32_t>(4 + i % 9), 17};
    FontMetrics font;
    font.atlasWidth = font.atlasHeight = 256;
    font.textScale = textScale;
    font.glyphTable = PackGlyphs(extents, 256, 1).glyphTable;
    return font;
}

// Glyphs a string draws when nothing stops it: bytes 33..127 outside caret codes.
uint32_t DrawnGlyphs(std::string_view text) {
    uint32_t glyphs = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (IsColourCode(text, i)) {
            ++i;
        } else if (c > 32 && c < 128) {
            ++glyphs;
        }
    }
    return glyphs;
}

} // namespace

// Input: the flags of even and of odd rounds, a byte choosing the scale and how often the
// string is drawn, x and y as floats, then the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 11) return 0;
    const uint32_t roundFlags[] = {data[0] & 0x7Fu, data[1] & 0x7Fu};
    ++data;
    --size;
    const float scales[] = {1.0f, 0.5f, 0.25f, 1.0f};
    static const FontMetrics fonts[] = {MakeFont(scales[0]), MakeFont(scales[1]), MakeFont(scales[2]),
                                        MakeFont(scales[3])};
    const FontMetrics& font = fonts[data[1] & 3];
    const int rounds = 1 + (data[1] >> 2);
    float x = 0.0f;
    float y = 0.0f;
    std::memcpy(&x, data + 2, sizeof x);
    std::memcpy(&y, data + 6, sizeof y);
    const std::string_view text(reinterpret_cast<const char*>(data + 10), size - 10);

    const TextSize measured = MeasureText(font, text);
    Check(measured.width >= 0 && measured.height >= 0);

    auto glyphs = std::make_unique<GlyphVertex[]>(BATCH_CAPACITY);
    auto boxes = std::make_unique<BoxVertex[]>(BATCH_CAPACITY);
    TextBatch batch{glyphs.get(), boxes.get(), 0, 0};
    for (int round = 0; round < rounds; ++round) {
        const uint32_t flags = roundFlags[round % 2];
        const uint32_t before = batch.glyphTriangleCount;
        bool boxed = true;
        if (flags & TEXT_BACKGROUND) boxed = QueueBackgroundBox(font, batch, x, y, text, 0x80000000);
        const bool queued = boxed && QueueGlyphs(font, batch, x, y, 0xFFFFFFFF, text, flags);
        Check(batch.glyphTriangleCount * 3 <= BATCH_CAPACITY);
        Check(batch.boxVertexCount <= BATCH_CAPACITY);
        Check(batch.boxVertexCount % 6 == 0 && batch.glyphTriangleCount % 2 == 0);
        if (queued) {
            const uint32_t quads = (flags & TEXT_SHADOW) ? 2 : 1;
            Check(batch.glyphTriangleCount - before == 2 * quads * DrawnGlyphs(text));
        }
        if (!boxed) break;
    }
    return 0;
}
