#include "teleport/positions_list_text.h"

#include "support/game_position_print.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

GamePosition Position(float x, float y, float z, float angle, std::string name = {}) {
    return GamePosition{x, y, z, angle, std::move(name)};
}

// An entry of a line not read whole: what it shows, and the line it keeps.
GamePosition Kept(GamePosition shown, std::string line) {
    shown.keptLine = std::move(line);
    return shown;
}

std::vector<GamePosition> Parse(std::string_view text) {
    std::vector<GamePosition> positions;
    ParsePositionsList(text, positions);
    return positions;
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
    EXPECT_EQ(Parse("1 2 3 4 A  B \r\n\r\n5 6 7 8\r\n"),
              (std::vector{Position(1, 2, 3, 4, "A  B "), Kept(Position(0, 0, 0, 0), "\r\n"),
                           Position(5, 6, 7, 8)}));

    // LF alone ends a line, a last line needs no line end, and a CR elsewhere stays in the name.
    EXPECT_EQ(
        Parse("1 1 1 1 a\n2 2 2 2 b\rc\r\n3 3 3 3 last"),
        (std::vector{Position(1, 1, 1, 1, "a"), Position(2, 2, 2, 2, "b\rc"), Position(3, 3, 3, 3, "last")}));

    EXPECT_TRUE(Parse("").empty());
    EXPECT_EQ(Parse("\n"), std::vector{Kept(Position(0, 0, 0, 0), "\n")});
}

// A line is read whole when it holds four numbers, each followed by whitespace or the line's
// end, and then the name: the entry then says all the line said, and a save writes it anew.
TEST(PositionsListText, TellsALineReadWholeFromOneThatIsNot) {
    const struct {
        const char* line;
        size_t numbersRead;
        size_t runOn; // of four numbers read; POSITION_NUMBER_COUNT: none
    } cases[] = {
        {"812.5 -20.5 300 90 Bridge jump", 4, 4},
        {"1 2 3 4", 4, 4},
        {"1 2 3 4\t", 4, 4},
        {"  1\t2  3 4   spaced", 4, 4},
        {"1 2 3 4Glued", 4, 3},
        {"1 2 3-4 5 Name", 4, 2},
        {"1 2 3 4,5 Bridge", 4, 3},
        {"12,5 3 4 90 Bridge", 1, 4},
        {"1 2 3", 3, 4},
        {"1 2 abc 4 Name", 2, 4},
        {"1e39 2 3 4 Huge", 0, 4},
        {"my notes: the jump is after the bridge", 0, 4},
        {"", 0, 4},
    };
    for (const auto& c : cases) {
        GamePosition position;
        const PositionsLineReading reading = ReadPositionsListLine(c.line, position);
        EXPECT_EQ(reading.numbersRead, c.numbersRead) << c.line;
        EXPECT_EQ(reading.runOn, c.runOn) << c.line;
        EXPECT_EQ(reading.Whole(), c.numbersRead == 4 && c.runOn == 4) << c.line;
    }
}

// A list with lines the reader cannot read whole: each still gives its entry as before, keeps
// its line with the line end it had, and a save writes it back byte for byte, whatever happens
// to the entries around it. Lines read whole are written anew, with CR LF.
TEST(PositionsListText, LinesNotReadWholeAreWrittenBackAsTheyWere) {
    const std::string text = "812.50 -20.5 300 90 Bridge\n"
                             "my notes: the jump is after the bridge\r\n"
                             "12,5 3 4 90 Bridge\n"
                             "\t \n"
                             "1 2 3\r\r\n"
                             "1 2 3 4Glued\n"
                             "5 6 7 8 Pit\r\n"
                             "last note, no line end";
    std::vector<GamePosition> positions = Parse(text);
    EXPECT_EQ(positions, (std::vector{
                             Position(812.5f, -20.5f, 300, 90, "Bridge"),
                             Kept(Position(0, 0, 0, 0), "my notes: the jump is after the bridge\r\n"),
                             Kept(Position(12, 0, 0, 0), "12,5 3 4 90 Bridge\n"),
                             Kept(Position(0, 0, 0, 0), "\t \n"),
                             Kept(Position(1, 2, 3, 0), "1 2 3\r\r\n"),
                             Kept(Position(1, 2, 3, 4, "Glued"), "1 2 3 4Glued\n"),
                             Position(5, 6, 7, 8, "Pit"),
                             Kept(Position(0, 0, 0, 0), "last note, no line end"),
                         }));
    const std::string kept = "my notes: the jump is after the bridge\r\n12,5 3 4 90 Bridge\n\t \n1 2 3\r\r\n"
                             "1 2 3 4Glued\n";
    EXPECT_EQ(ComposePositionsList(positions),
              "812.5 -20.5 300 90 Bridge\r\n" + kept + "5 6 7 8 Pit\r\nlast note, no line end");

    // Deleted around, added after: the last line gets a line end once something follows it.
    positions.erase(positions.begin());
    positions.erase(positions.begin() + 5);
    EXPECT_EQ(ComposePositionsList(positions), kept + "last note, no line end");
    positions.push_back(Position(9, 9, 9, 9, "Added"));
    const std::string added = kept + "last note, no line end\r\n9 9 9 9 Added\r\n";
    EXPECT_EQ(ComposePositionsList(positions), added);
    // Read again, the saved text gives the same entries (the last note now with the line end it
    // was given) and writes back the same.
    std::vector<GamePosition> reread = positions;
    reread[5].keptLine = "last note, no line end\r\n";
    EXPECT_EQ(Parse(added), reread);
    EXPECT_EQ(ComposePositionsList(Parse(added)), added);

    // The lines beyond the cap follow it too.
    positions.pop_back();
    EXPECT_EQ(ComposePositionsList(positions, "beyond\n"), kept + "last note, no line end\r\nbeyond\n");
}

// What the reader reports of each line it keeps, and how far it read.
TEST(PositionsListText, ReportsTheLinesItKeepsAndStopsAtTheCap) {
    std::vector<std::string> reported;
    std::vector<GamePosition> positions;
    const std::string text = "1 2 3 4 A\nnote\n1 2 x 4 B\r\n";
    EXPECT_EQ(
        ParsePositionsList(text, positions,
                           [&](size_t number, std::string_view line, const PositionsLineReading& reading) {
                               reported.push_back(std::to_string(number) + " " + std::string(line) + " " +
                                                  std::to_string(reading.numbersRead));
                           }),
        text.size());
    EXPECT_EQ(reported, (std::vector<std::string>{"2 note 0", "3 1 2 x 4 B 2"}));
}

TEST(PositionsListText, StopsAtTheCap) {
    std::string text;
    for (int i = 0; i < 10005; ++i) text += std::to_string(i) + " 0 0 0 p\r\n";
    std::vector<GamePosition> positions;
    const size_t taken = ParsePositionsList(text, positions);
    ASSERT_EQ(positions.size(), MAX_LOADED_POSITIONS);
    EXPECT_EQ(positions.back().x, 9999.0f);
    EXPECT_EQ(text.substr(taken, 12), "10000 0 0 0 ");

    // Entries already in the list count towards the cap.
    positions.resize(9998);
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
