/*
 * Pins down the text form of a position list: four numbers and a free name per line. The tests
 * read single lines, then whole texts, then write lists, and last send lists through writing and
 * reading together. Bad input shows up as zeros in the result, so a change in the format appears
 * as a changed expected value. ParsePositionsList appends to the vector it is given, so entries
 * from an earlier call stay in it.
 */
#include "teleport/positions_list_text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

GamePosition Position(float x, float y, float z, float angle, std::string name = {}) {
    return GamePosition{x, y, z, angle, std::move(name)};
}

// Numbers are read from left to right, and the first that fails ends the reading: it and those
// after it are 0 and the name is empty. So "1 2 abc 4 Name" gives 1 2 0 0. A number beyond the
// float range, such as 1e39, counts as a failure, while 1e-50 becomes 0 and reading goes on.
TEST(PositionsListText, ParsesLines) {
    const struct {
        const char* line;
        GamePosition position;
    } cases[] = {
        {"812.5 -20.5 300 90 Bridge jump", Position(812.5f, -20.5f, 300, 90, "Bridge jump")},
        {"1 2 3 4 A  B ", Position(1, 2, 3, 4, "A  B ")},
        {"5 6 7 8", Position(5, 6, 7, 8)},
        {"5 6 7 8 ", Position(5, 6, 7, 8)},
        {"  7.5   -3   2e2 45 Name", Position(7.5f, -3, 200, 45, "Name")},
        {"1 2 3 4\t \tTabbed\tname", Position(1, 2, 3, 4, "Tabbed\tname")},
        {"1 2 3 4Glued", Position(1, 2, 3, 4, "Glued")},
        {"1 2 abc 4 Name", Position(1, 2, 0, 0)},
        {"1 2 3", Position(1, 2, 3, 0)},
        {"1 2 3 x4 Name", Position(1, 2, 3, 0)},
        {"1,5 2 3 4 Name", Position(1, 0, 0, 0)},
        {"1e 2 3 4 Name", Position(0, 0, 0, 0)},
        {"1e39 2 3 4 Name", Position(0, 0, 0, 0)},
        {"1e-50 2 3 4 Tiny", Position(0, 2, 3, 4, "Tiny")},
        {"+1 .5 5. -0 Signs", Position(1, 0.5f, 5, -0.0f, "Signs")},
        {"", Position(0, 0, 0, 0)},
        {"Not a position", Position(0, 0, 0, 0)},
        {"1 2 3 4 Caf\xe9 \x01", Position(1, 2, 3, 4, "Caf\xe9 \x01")},
    };
    for (const auto& c : cases) EXPECT_EQ(ParsePositionsListLine(c.line), c.position) << c.line;
    // A float comparison takes -0 and 0 as equal, so the sign bit is looked at directly.
    EXPECT_TRUE(std::signbit(ParsePositionsListLine("1 2 3 -0 x").angle));
}

TEST(PositionsListText, ParsesFileText) {
    std::vector<GamePosition> positions;
    // The CR before an LF is dropped, but the blank before it stays in the name. The empty second
    // line still yields an entry of zeros, and the final line end adds none.
    ParsePositionsList("1 2 3 4 A  B \r\n\r\n5 6 7 8\r\n", positions);
    EXPECT_EQ(positions,
              (std::vector{Position(1, 2, 3, 4, "A  B "), Position(0, 0, 0, 0), Position(5, 6, 7, 8)}));

    // LF alone ends a line, a last line needs no line end, and a CR elsewhere stays in the name.
    positions.clear();
    ParsePositionsList("1 1 1 1 a\n2 2 2 2 b\rc\r\n3 3 3 3 last", positions);
    EXPECT_EQ(positions, (std::vector{Position(1, 1, 1, 1, "a"), Position(2, 2, 2, 2, "b\rc"),
                                      Position(3, 3, 3, 3, "last")}));

    positions.clear();
    ParsePositionsList("", positions);
    EXPECT_TRUE(positions.empty());
    ParsePositionsList("\n", positions);
    EXPECT_EQ(positions, std::vector{Position(0, 0, 0, 0)});
}

TEST(PositionsListText, StopsAtTheCap) {
    std::string text;
    // Line i has x equal to i, so the x of the last entry tells which line was the last one taken.
    for (int i = 0; i < 10005; ++i) text += std::to_string(i) + " 0 0 0 p\r\n";
    std::vector<GamePosition> positions;
    ParsePositionsList(text, positions);
    ASSERT_EQ(positions.size(), MAX_LOADED_POSITIONS);
    EXPECT_EQ(positions.back().x, 9999.0f);

    // Entries already in the list count towards the cap.
    positions.resize(9998);
    // With 9998 entries kept there is room for two more: the lines with x 0 and 1.
    ParsePositionsList(text, positions);
    ASSERT_EQ(positions.size(), MAX_LOADED_POSITIONS);
    EXPECT_EQ(positions.back().x, 1.0f);
}

// Numbers are written with up to six significant digits. The blank after the angle is there even
// for an empty name, so a name with three leading blanks has four before it.
TEST(PositionsListText, ComposesLines) {
    EXPECT_EQ(
        ComposePositionsList({Position(812.5f, -20.5f, 300, 90, "Bridge jump"),
                              Position(123.4567f, 0.00001f, 0, 0), Position(1.5e7f, -0.0f, 1, 2, "   Pit")}),
        "812.5 -20.5 300 90 Bridge jump\r\n123.457 1e-05 0 0 \r\n1.5e+07 -0 1 2    Pit\r\n");
    EXPECT_EQ(ComposePositionsList({}), "");
}

TEST(PositionsListText, RoundTripKeepsSixDigitsAndDropsLeadingBlanks) {
    const std::vector<GamePosition> saved = {Position(812.5f, -20.5f, 300, 90, "Bridge jump"),
                                             Position(1, 2, 3, 4, "   Pit"), Position(5, 6, 7, 8),
                                             Position(123.4567f, 0.010986328125f, -1e10f, 359.99f, "x  y ")};
    std::vector<GamePosition> loaded;
    ParsePositionsList(ComposePositionsList(saved), loaded);
    EXPECT_EQ(loaded,
              (std::vector{Position(812.5f, -20.5f, 300, 90, "Bridge jump"), Position(1, 2, 3, 4, "Pit"),
                           Position(5, 6, 7, 8), Position(123.457f, 0.0109863f, -1e10f, 359.99f, "x  y ")}));
}

// Short names are held in place and long ones apart: every length reads, copies, compares and
// writes back whole, on either side of the boundary.
TEST(PositionsListText, NamesOfEveryLengthSurviveTheRoundTrip) {
    for (size_t length :
         {size_t{0}, size_t{1}, PositionName::INLINE_CAPACITY - 1, PositionName::INLINE_CAPACITY,
          PositionName::INLINE_CAPACITY + 1, size_t{255}, size_t{256}, size_t{4000}}) {
        std::string name;
        // The name starts with a letter, since reading would drop leading blanks and the
        // comparison with the line would fail.
        for (size_t i = 0; i < length; ++i) name += static_cast<char>('a' + i % 26);
        const std::string line = "1 2 3 4 " + name;
        const GamePosition read = ParsePositionsListLine(line);
        EXPECT_EQ(read.name.View(), name) << length;
        GamePosition copy = read;
        EXPECT_EQ(copy, read) << length;
        // A changed copy must leave the one it was made from as it was, so the two may not share
        // the text of a long name.
        copy.name = name + "!";
        EXPECT_NE(copy, read) << length;
        EXPECT_EQ(copy.name.size(), length + 1);
        const GamePosition moved = std::move(copy);
        EXPECT_EQ(moved.name.View(), name + "!") << length;
        EXPECT_EQ(ComposePositionsList({read}), line + "\r\n") << length;
        // Renamed in place, from this length to a short name and back.
        GamePosition renamed = read;
        renamed.name.Assign("x");
        EXPECT_EQ(renamed.name.View(), "x") << length;
        renamed.name.Assign(name);
        EXPECT_EQ(renamed, read) << length;
    }
}

} // namespace
