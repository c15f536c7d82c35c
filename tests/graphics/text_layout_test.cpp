// Measuring and laying out text on a glyph table, without a device.

#include "graphics/text_layout.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

// Every glyph cell 8 x 16 pixels in a 256 atlas (exact in binary); DEL keeps its zero row.
FontMetrics MonospaceFont(float textScale = 1.0f) {
    FontMetrics font;
    font.atlasWidth = font.atlasHeight = 256;
    font.textScale = textScale;
    // The bound leaves out the last entry, which is DEL's. Entries start at the space, 32 to a
    // row, and 32 cells of 8 pixels fill the 256-pixel width. 'A' is entry 33, so it lands in
    // column 1 of row 1, with left 8/256 and top 16/256.
    for (size_t i = 0; i + 1 < GLYPH_COUNT; ++i) {
        const float left = static_cast<float>(i % 32) * 8.0f / 256.0f;
        const float top = static_cast<float>(i / 32) * 16.0f / 256.0f;
        font.glyphTable[i] = {left, top, left + 8.0f / 256.0f, top + 16.0f / 256.0f};
    }
    return font;
}

// Equality is exact, without a tolerance. That works because the positions in these tests are
// multiples of a quarter pixel, which floats hold exactly.
struct Rect {
    float left, top, right, bottom;
    bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << "(" << r.left << ", " << r.top << ") - (" << r.right << ", " << r.bottom << ")";
}

// The members follow the order of a glyph quad's first four vertices, so QuadColours can fill them
// straight from the buffer.
struct Corners {
    uint32_t bottomLeft, topLeft, bottomRight, topRight;
    bool operator==(const Corners&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Corners& c) {
    return out << std::hex << c.bottomLeft << " " << c.topLeft << " " << c.bottomRight << " " << c.topRight;
}

// A batch over two buffers of exactly the capacity, as locked vertex buffers are.
class Batch {
  public:
    // batch_ holds raw pointers into the two vectors, so they must be declared before it to be
    // constructed first, and must not be resized afterwards.
    Batch() : glyphs_(BATCH_CAPACITY), boxes_(BATCH_CAPACITY), batch_{glyphs_.data(), boxes_.data(), 0, 0} {}

    TextBatch& get() { return batch_; }
    // A quad is two triangles, or six vertices; hence the 2 here and the index * 6 in the
    // accessors below.
    size_t QuadCount() const { return batch_.glyphTriangleCount / 2; }
    const GlyphVertex* Quad(size_t index) const { return &glyphs_[index * 6]; }
    // Vertices 1 and 2 are the top-left and bottom-right corners, so these two opposite points
    // give the whole rectangle.
    Rect QuadRect(size_t index) const {
        const GlyphVertex* q = Quad(index);
        return {q[1].x, q[1].y, q[2].x, q[2].y};
    }
    // Reads the four distinct corners; vertices 4 and 5 repeat the bottom-right and top-left ones
    // and are not looked at.
    Corners QuadColours(size_t index) const {
        const GlyphVertex* q = Quad(index);
        return {q[0].diffuse, q[1].diffuse, q[2].diffuse, q[3].diffuse};
    }
    // Boxes use another vertex order than glyphs: the top-left corner comes first and the
    // bottom-right one last.
    Rect Box(size_t index) const {
        const BoxVertex* b = &boxes_[index * 6];
        return {b[0].x, b[0].y, b[5].x, b[5].y};
    }
    const BoxVertex* BoxVertices(size_t index) const { return &boxes_[index * 6]; }

  private:
    std::vector<GlyphVertex> glyphs_;
    std::vector<BoxVertex> boxes_;
    TextBatch batch_;
};

TEST(TextColours, LightenAndDarkenEachChannelKeepingAlpha) {
    struct Case {
        uint8_t channel, lightened, darkened;
    };
    // The rows sit on both sides of the steps in the shading, where a brighter input can give a
    // darker result. 96 is lightened by 158 to 254, but 97 by only 126 to 223, as 158 more would
    // make 255. For darkening, 31 stays as it is while 32 drops to 1, and the rows from 112 up all
    // lose 110.
    const Case cases[] = {{0, 158, 0},     {31, 189, 31},   {32, 190, 1},   {96, 254, 2},   {97, 223, 3},
                          {112, 238, 2},   {128, 254, 18},  {160, 254, 50}, {192, 254, 82}, {200, 231, 90},
                          {224, 255, 114}, {225, 225, 115}, {255, 255, 145}};
    for (const Case& c : cases) {
        // The multiplication copies the channel into red, green and blue, so one row tests all
        // three. The alpha of 0x40 has to come through unchanged.
        const uint32_t grey = 0x40000000u | (uint32_t{c.channel} * 0x010101u);
        EXPECT_EQ(LightenColour(grey), 0x40000000u | (uint32_t{c.lightened} * 0x010101u)) << int(c.channel);
        EXPECT_EQ(DarkenColour(grey), 0x40000000u | (uint32_t{c.darkened} * 0x010101u)) << int(c.channel);
    }
    // Channels shade independently.
    EXPECT_EQ(LightenColour(0xFF00C8FF), 0xFF9EE7FFu);
    // Red 0xFF falls by 110 to 0x91, green 0x1F is below the first step and stays, and blue 0x70
    // falls to 0x02.
    EXPECT_EQ(DarkenColour(0x12FF1F70), 0x12911F02u);
}

// The 'a' row covers a code that is not a digit: it gives white. The table holds only RGB, since
// the alpha is the caller's.
TEST(TextColours, CaretCodesTakeTheGivenAlpha) {
    const std::pair<char, uint32_t> codes[] = {
        {'0', 0xFFFFFF}, {'1', 0xFF0000}, {'2', 0x00FF00}, {'3', 0x0000FF}, {'4', 0xFFFF00}, {'5', 0x660099},
        {'6', 0xFF1493}, {'7', 0xFFA500}, {'8', 0xADD8E6}, {'9', 0x000000}, {'a', 0xFFFFFF}};
    for (auto [code, rgb] : codes) EXPECT_EQ(CodeColour(code, 0x7F), 0x7F000000u | rgb) << code;
}

TEST(MeasureText, CountsGlyphCellsAndRows) {
    struct Case {
        std::string text;
        int32_t width, height;
    };
    // The height starts at one row, even for an empty string, and each newline adds another:
    // "ab\ncdef\n" has a widest line of 4 cells, 32 pixels, and 3 rows, 48 pixels. The literal
    // with \xff is split before "b" because b is a hex digit and would be read as part of the
    // escape.
    const Case cases[] = {
        {"", 0, 16},
        {"A", 8, 16},
        {"A\nB", 8, 32},
        {"ab\ncdef\n", 32, 48},
        {"abcd\nef", 32, 32}, // the widest line, not the last
        {"  ", 16, 16},
        {"^1ab", 16, 16}, // the code is hidden
        {"^a", 16, 16},   // a caret before a letter is a glyph
        {"ab^", 24, 16},  // and so is a caret at the end
        {"^^1", 8, 16},   // the first caret is a glyph, the second starts a code
        {"a\x01\t\r\x80\xff"
         "b",
         16, 16},        // bytes without glyphs add nothing
        {"\x7f", 0, 16}, // DEL has no glyph: its row is zero
    };
    for (const Case& c : cases) {
        const TextSize size = MeasureText(MonospaceFont(), c.text);
        EXPECT_EQ(size.width, c.width) << c.text;
        EXPECT_EQ(size.height, c.height) << c.text;
    }
}

// The size stays in atlas pixels: two cells of 8 and two rows of 16, the same as at scale 1,
// although glyphs are drawn twice as large at scale 0.5.
TEST(MeasureText, IsNotScaledBackForAShrunkAtlas) {
    const TextSize size = MeasureText(MonospaceFont(0.5f), "ab\nc");
    EXPECT_EQ(size.width, 16);
    EXPECT_EQ(size.height, 32);
}

TEST(QueueGlyphs, WritesOneHalfPixelShiftedQuadPerGlyph) {
    const FontMetrics font = MonospaceFont();
    Batch batch;
    // Direct3D 9 puts pixel centres at whole coordinates, so a quad moved by half a pixel maps
    // texels to pixels one to one: x 10 becomes 9.5. The space queues no quad but still advances
    // 8, which puts 'B' at 10 + 16 - 0.5 = 25.5.
    ASSERT_TRUE(QueueGlyphs(font, batch.get(), 10.0f, 20.0f, 0xFF336699, "A B", 0));
    ASSERT_EQ(batch.QuadCount(), 2u);
    EXPECT_EQ(batch.QuadRect(0), (Rect{9.5f, 19.5f, 17.5f, 35.5f}));
    EXPECT_EQ(batch.QuadRect(1), (Rect{25.5f, 19.5f, 33.5f, 35.5f})); // after the space's advance

    // Bottom-left, top-left, bottom-right, top-right, bottom-right, top-left, with the cell's
    // texture corners.
    const GlyphEntry& a = font.glyphTable['A' - 32];
    const GlyphVertex* q = batch.Quad(0);
    const float expected[6][4] = {{9.5f, 35.5f, a.tx1, a.ty2},  {9.5f, 19.5f, a.tx1, a.ty1},
                                  {17.5f, 35.5f, a.tx2, a.ty2}, {17.5f, 19.5f, a.tx2, a.ty1},
                                  {17.5f, 35.5f, a.tx2, a.ty2}, {9.5f, 19.5f, a.tx1, a.ty1}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(q[i].x, expected[i][0]) << i;
        EXPECT_EQ(q[i].y, expected[i][1]) << i;
        EXPECT_EQ(q[i].u, expected[i][2]) << i;
        EXPECT_EQ(q[i].v, expected[i][3]) << i;
        EXPECT_EQ(q[i].z, 1.0f);
        EXPECT_EQ(q[i].rhw, 1.0f);
        EXPECT_EQ(q[i].diffuse, 0xFF336699u);
    }
}

// The shift comes from the width of the whole text, not of each line: centring moves both rows by
// 8, from 99.5 to 91.5, and right alignment by 16, to 83.5, so the short "C" starts below "A".
// With both flags set, right alignment wins. At scale 0.5 a glyph covers 16 x 32 pixels but the
// next row starts 16 lower, so the rows overlap.
TEST(QueueGlyphs, NewlineStepsOneRowFromTheAlignedX) {
    struct Case {
        uint32_t flags;
        float textScale;
        Rect first, second;
    };
    // "AB\nC" measures 16 wide; a halved atlas draws glyphs twice as large but steps one
    // measured row.
    const Case cases[] = {
        {0, 1.0f, {99.5f, 49.5f, 107.5f, 65.5f}, {99.5f, 65.5f, 107.5f, 81.5f}},
        {TEXT_CENTER, 1.0f, {91.5f, 49.5f, 99.5f, 65.5f}, {91.5f, 65.5f, 99.5f, 81.5f}},
        {TEXT_RIGHT, 1.0f, {83.5f, 49.5f, 91.5f, 65.5f}, {83.5f, 65.5f, 91.5f, 81.5f}},
        {TEXT_RIGHT | TEXT_CENTER, 1.0f, {83.5f, 49.5f, 91.5f, 65.5f}, {83.5f, 65.5f, 91.5f, 81.5f}},
        {0, 0.5f, {99.5f, 49.5f, 115.5f, 81.5f}, {99.5f, 65.5f, 115.5f, 97.5f}},
    };
    for (const Case& c : cases) {
        Batch batch;
        ASSERT_TRUE(
            QueueGlyphs(MonospaceFont(c.textScale), batch.get(), 100.0f, 50.0f, ~0u, "AB\nC", c.flags));
        ASSERT_EQ(batch.QuadCount(), 3u);
        EXPECT_EQ(batch.QuadRect(0), c.first) << c.flags;
        EXPECT_EQ(batch.QuadRect(2), c.second) << c.flags;
    }
}

TEST(QueueGlyphs, CaretCodesColourOnlyWithTheCodeColourFlag) {
    struct Case {
        const char* text;
        uint32_t flags;
        std::vector<uint32_t> colours; // per glyph
    };
    const uint32_t given = 0x80123456;
    // Without the flag a code is still hidden, but the given colour stays. With it, the alpha of a
    // code is that of the colour in force: "^1" at the start takes 0x80 from the given colour,
    // while "^2" after the white 'a' takes 0xFF.
    const Case cases[] = {
        {"^1ab", 0, {given, given}},
        {"^1ab", TEXT_CODE_COLOURS, {0x80FF0000, 0x80FF0000}},
        {"a^2b", TEXT_CODE_COLOURS, {0xFFFFFFFF, 0xFF00FF00}}, // white before any code, then its alpha
        {"ab", TEXT_CODE_COLOURS, {0xFFFFFFFF, 0xFFFFFFFF}},
        {"^xy", TEXT_CODE_COLOURS, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
        {"ab^", 0, {given, given, given}},
    };
    for (const Case& c : cases) {
        Batch batch;
        ASSERT_TRUE(QueueGlyphs(MonospaceFont(), batch.get(), 0.0f, 0.0f, given, c.text, c.flags));
        ASSERT_EQ(batch.QuadCount(), c.colours.size()) << c.text;
        for (size_t i = 0; i < c.colours.size(); ++i) {
            // One corner stands for the whole quad, as no case here asks for a gradient.
            EXPECT_EQ(batch.QuadColours(i).topLeft, c.colours[i]) << c.text << " glyph " << i;
        }
    }
}

TEST(QueueGlyphs, ShadowPrecedesItsGlyphOffsetByOnePixel) {
    Batch batch;
    ASSERT_TRUE(QueueGlyphs(MonospaceFont(), batch.get(), 10.0f, 20.0f, 0xFFFFFFFF, "Ab",
                            TEXT_SHADOW | TEXT_GRADIENT));
    ASSERT_EQ(batch.QuadCount(), 4u);
    // The shadow is placed from the unshifted position, 10 + 1 = 11, without the half-pixel shift
    // of the glyph. The two quads are therefore 1.5 pixels apart, not 1.
    EXPECT_EQ(batch.QuadRect(0), (Rect{11.0f, 21.0f, 19.0f, 37.0f}));
    EXPECT_EQ(batch.QuadRect(1), (Rect{9.5f, 19.5f, 17.5f, 35.5f}));
    EXPECT_EQ(batch.QuadRect(2), (Rect{19.0f, 21.0f, 27.0f, 37.0f}));
    // The gradient shades the glyph, never the shadow; 'b' ends the string.
    const Corners shadow{SHADOW_COLOUR, SHADOW_COLOUR, SHADOW_COLOUR, SHADOW_COLOUR};
    EXPECT_EQ(batch.QuadColours(0), shadow);
    EXPECT_EQ(batch.QuadColours(2), shadow);
    // White cannot be lightened further, so the top-left corner stays 0xFF and only the darkened
    // bottom-right one, 255 - 110 = 0x91, shows the gradient.
    EXPECT_EQ(batch.QuadColours(3), (Corners{0xFFFFFFFF, 0xFFFFFFFF, 0xFF919191, 0xFFFFFFFF}));
}

TEST(QueueGlyphs, GradientFollowsThePositionInTheString) {
    const uint32_t base = 0xC0506070;
    const Corners start{base, LightenColour(base), base, base};
    const Corners middle{base, base, base, base};
    const Corners end{base, LightenColour(base), DarkenColour(base), base};
    struct Case {
        const char* text;
        std::vector<Corners> glyphs;
    };
    // Each string is 9 bytes long, so the same byte positions apply to all: 0 and 1 are the start,
    // 2 to 5 the middle and 6 to 8 the end. In the last string 'c' is the second glyph drawn but
    // sits at byte 3, after the two bytes of the code, and so gets the middle shading.
    const Case cases[] = {
        {"abcdefghi", {start, start, middle, middle, middle, middle, end, end, end}},
        // Bytes without glyphs and caret codes count in the position.
        {"a\x01\x02\x03\x80\x81\x82\x83"
         "b",
         {start, end}},
        {"a^1cdefgh", {start, middle, middle, middle, end, end, end}},
    };
    for (const Case& c : cases) {
        Batch batch;
        ASSERT_TRUE(QueueGlyphs(MonospaceFont(), batch.get(), 0.0f, 0.0f, base, c.text, TEXT_GRADIENT));
        ASSERT_EQ(batch.QuadCount(), c.glyphs.size()) << c.text;
        for (size_t i = 0; i < c.glyphs.size(); ++i)
            EXPECT_EQ(batch.QuadColours(i), c.glyphs[i]) << c.text << " " << i;
    }
}

TEST(QueueBackgroundBox, StaysWhereTheUnalignedStringIs) {
    const FontMetrics font = MonospaceFont();
    for (uint32_t alignment : {0u, TEXT_CENTER, TEXT_RIGHT}) {
        Batch batch;
        // The box call takes no alignment, so the same box is expected in all three passes. The
        // left and top edges keep the fraction of the position, while the right and bottom ones
        // drop it: 100 + 32 + 2 = 134 and 50 + 32 + 1 = 83.
        ASSERT_TRUE(QueueBackgroundBox(font, batch.get(), 100.75f, 50.5f, "abcd\nef", 0x80000000));
        ASSERT_TRUE(QueueGlyphs(font, batch.get(), 100.75f, 50.5f, ~0u, "abcd\nef", alignment));
        EXPECT_EQ(batch.get().boxVertexCount, 6u);
        // left = x - 2, top = y - 1, right = trunc(x) + width + 2, bottom = trunc(y) + height + 1
        EXPECT_EQ(batch.Box(0), (Rect{98.75f, 49.5f, 134.0f, 83.0f})) << alignment;
        const BoxVertex* b = batch.BoxVertices(0);
        const float corners[6][2] = {{98.75f, 49.5f}, {134.0f, 49.5f}, {98.75f, 83.0f},
                                     {98.75f, 83.0f}, {134.0f, 49.5f}, {134.0f, 83.0f}};
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(b[i].x, corners[i][0]);
            EXPECT_EQ(b[i].y, corners[i][1]);
            EXPECT_EQ(b[i].diffuse, 0x80000000u);
        }
        // The text is 4 cells, 32 pixels, wide: centring moves the glyphs by half of that and
        // right alignment by all of it.
        const float shift = alignment == TEXT_CENTER ? 16.0f : alignment == TEXT_RIGHT ? 32.0f : 0.0f;
        EXPECT_EQ(batch.QuadRect(0).left, 100.75f - shift - 0.5f) << alignment;
    }
}

TEST(QueueBackgroundBox, OfSpacesQueuesABoxAndNoGlyph) {
    Batch batch;
    ASSERT_TRUE(QueueBackgroundBox(MonospaceFont(), batch.get(), 5.0f, 5.0f, "   ", 0x80000000));
    ASSERT_TRUE(QueueGlyphs(MonospaceFont(), batch.get(), 5.0f, 5.0f, ~0u, "   ", TEXT_SHADOW));
    EXPECT_EQ(batch.get().boxVertexCount, 6u);
    EXPECT_EQ(batch.get().glyphTriangleCount, 0u);
    // Spaces count in the width although they draw nothing: 5 + 24 + 2 = 31 on the right and 5 +
    // 16 + 1 = 22 at the bottom.
    EXPECT_EQ(batch.Box(0), (Rect{3.0f, 4.0f, 31.0f, 22.0f}));
}

TEST(QueueGlyphs, DeleteDrawsAnEmptyQuad) {
    Batch batch;
    // DEL is drawn from its zero table row, so it takes up six vertices without covering any area.
    // The literal is split because 'a' would extend the hex escape.
    ASSERT_TRUE(QueueGlyphs(MonospaceFont(), batch.get(), 5.0f, 5.0f, ~0u,
                            "\x7f"
                            "a",
                            0));
    ASSERT_EQ(batch.QuadCount(), 2u);
    const Rect empty = batch.QuadRect(0);
    EXPECT_EQ(empty.left, empty.right);
    EXPECT_EQ(empty.top, empty.bottom);
    EXPECT_EQ(batch.QuadRect(1).left, 4.5f); // and does not advance
}

// Fills the glyph buffer to `vertices` with unshadowed glyphs.
void FillGlyphs(TextBatch& batch, uint32_t vertices) {
    // Each 'a' adds six vertices, so the count asked for must be a multiple of 6, or the check
    // below fails.
    ASSERT_TRUE(QueueGlyphs(MonospaceFont(), batch, 0.0f, 0.0f, ~0u, std::string(vertices / 6, 'a'), 0));
    ASSERT_EQ(batch.glyphTriangleCount * 3, vertices);
}

TEST(QueueGlyphs, NeverWritesPastTheCapacity) {
    struct Case {
        uint32_t queued;
        const char* text;
        uint32_t flags;
        bool accepted;
        uint32_t after; // vertices
    };
    // A glyph needs 6 vertices and a shadowed one 12, and room for both quads is required before
    // either is written, so a shadow is never left without its glyph. At 4092 another quad would
    // end at 4098, past 4096. The check is made for each character, even a space that would write
    // nothing, while an empty string has no character to check and succeeds.
    const Case cases[] = {
        {4086, "a", 0, true, 4092},            // within the limit before the glyph
        {4086, "a", TEXT_SHADOW, false, 4086}, // 12 more would pass 4096: stopped before the glyph
        {4080, "a", TEXT_SHADOW, true, 4092},
        {4092, "a", 0, false, 4092}, // past the limit
        {4092, " ", 0, false, 4092},
        {4092, "", 0, true, 4092},
        {4080, "aaa", 0, false, 4092}, // cut where the limit is reached; the start stays queued
    };
    for (const Case& c : cases) {
        Batch batch;
        FillGlyphs(batch.get(), c.queued);
        EXPECT_EQ(QueueGlyphs(MonospaceFont(), batch.get(), 0.0f, 0.0f, ~0u, c.text, c.flags), c.accepted)
            << c.queued << " " << c.text << " " << c.flags;
        EXPECT_EQ(batch.get().glyphTriangleCount * 3, c.after) << c.queued << " " << c.text << " " << c.flags;
    }

    // A long shadowed string from empty ends within the buffer.
    Batch batch;
    // This string would need 12000 vertices, so it has to be cut on the way and report false.
    EXPECT_FALSE(
        QueueGlyphs(MonospaceFont(), batch.get(), 0.0f, 0.0f, ~0u, std::string(1000, 'a'), TEXT_SHADOW));
    EXPECT_LE(batch.get().glyphTriangleCount * 3, BATCH_CAPACITY);
}

TEST(QueueBackgroundBox, PastTheLimitQueuesNothing) {
    Batch batch;
    // 682 boxes of 6 vertices make 4092, and one more would end at 4098. The refused call must
    // leave the count as it was.
    for (int i = 0; i < 682; ++i) ASSERT_TRUE(QueueBackgroundBox(MonospaceFont(), batch.get(), 0, 0, "a", 0));
    EXPECT_EQ(batch.get().boxVertexCount, 4092u);
    EXPECT_FALSE(QueueBackgroundBox(MonospaceFont(), batch.get(), 0, 0, "a", 0));
    EXPECT_EQ(batch.get().boxVertexCount, 4092u);
}

TEST(QueueGlyphs, NeedsLockedBuffers) {
    TextBatch unlocked;
    // This batch was given no buffers, so both calls have to refuse before writing or counting
    // anything.
    EXPECT_FALSE(QueueGlyphs(MonospaceFont(), unlocked, 0, 0, ~0u, "a", 0));
    EXPECT_FALSE(QueueBackgroundBox(MonospaceFont(), unlocked, 0, 0, "a", 0));
    EXPECT_EQ(unlocked.glyphTriangleCount, 0u);
    EXPECT_EQ(unlocked.boxVertexCount, 0u);
}

// Truncation is towards zero, so -2.75 gives -2 and not -3. Converting a float outside the
// integer's range is undefined in C++, so such values must be caught before the cast. NaN compares
// false with both bounds and needs an answer of its own, 0.
TEST(TruncateToInt32, SaturatesOutsideTheRange) {
    EXPECT_EQ(TruncateToInt32(-2.75f), -2);
    EXPECT_EQ(TruncateToInt32(3.99f), 3);
    EXPECT_EQ(TruncateToInt32(1e20f), INT32_MAX);
    EXPECT_EQ(TruncateToInt32(-1e20f), INT32_MIN);
    EXPECT_EQ(TruncateToInt32(std::numeric_limits<float>::quiet_NaN()), 0);
}

} // namespace
