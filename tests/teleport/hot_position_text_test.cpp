/*
 * Checks the text of a hot position file in both directions: headings in degrees to 16-bit angle
 * units and back, the composed text, and the parser. Composing writes the angle in decimal,
 * whereas parsing reads it as hexadecimal, so only the coordinates survive a round trip. Several
 * expected values below follow from that difference.
 */
#include "teleport/hot_position_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A full turn is 65536 units, so 90 degrees give 90 / 360 * 65536 = 16384. Fractions are cut off,
// not rounded: 359.99 degrees are about 65534.2 units and give 65534. Whole turns come back to 0,
// while a heading of -1 unit or less, one far too large, NaN and infinity give 65535.
TEST(HotPositionText, HeadingToAngleUnits) {
    const struct {
        float degrees;
        uint16_t units;
    } cases[] = {
        {0.0f, 0},
        {90.0f, 16384},
        {180.0f, 32768},
        {359.99f, 65534},
        {360.0f, 0},
        {720.0f, 0},
        {-10.0f, 65535},
        {-0.001f, 0},
        {-0.0f, 0},
        {0.0109863f, 1},
        {0.010986328125f, 2},
        {1e10f, 65535},
        // Exactly -1 unit is out of range; just above it truncates to 0.
        {-0.0054931640625f, 65535},
        {-0.005f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 65535},
        {std::numeric_limits<float>::infinity(), 65535},
    };
    for (const auto& c : cases) EXPECT_EQ(HeadingToAngleUnits(c.degrees), c.units) << c.degrees;
}

TEST(HotPositionText, AngleUnitsToHeadingIsExact) {
    EXPECT_EQ(AngleUnitsToHeading(2), 0.010986328125f);
    EXPECT_EQ(AngleUnitsToHeading(0x4000), 90.0f);
    EXPECT_EQ(AngleUnitsToHeading(0xFFFF), 359.9945068359375f);
    // The counter is wider than 16 bits because a uint16_t could never pass 0xFFFF and the loop
    // would not end. Equality without a tolerance holds since units * 45 stays below 2^22, which a
    // float stores exactly.
    for (uint32_t units = 0; units <= 0xFFFF; ++units) {
        ASSERT_EQ(static_cast<double>(AngleUnitsToHeading(static_cast<uint16_t>(units))),
                  units * 180.0 / 32768.0)
            << units;
    }
}

// The name in the position never reaches the text, and an empty title still leaves its "//" line.
// Coordinates have six significant digits, so 123.4567 is written as 123.457.
TEST(HotPositionText, ComposesFiveLines) {
    EXPECT_EQ(
        ComposeHotPositionText("Rallex-Vantor by Orrindel", GamePosition{812.5f, -20.5f, 300, 90, "ignored"}),
        "//\r\n//Rallex-Vantor by Orrindel\r\n//\r\n\r\n"
        "HOTPOSITION: 812.5, -20.5, 300 Angle = 16384 Speed = 0.0\r\n");
    EXPECT_EQ(ComposeHotPositionText("", GamePosition{123.4567f, 1.5e7f, 0.000012f, -10, {}}),
              "//\r\n//\r\n//\r\n\r\nHOTPOSITION: 123.457, 1.5e+07, 1.2e-05 Angle = 65535 Speed = 0.0\r\n");
}

// The colon is not part of the prefix, but case and a leading space matter.
TEST(HotPositionText, RecognisesOnlyExactPrefix) {
    EXPECT_TRUE(IsHotPositionLine("HOTPOSITION"));
    EXPECT_TRUE(IsHotPositionLine("HOTPOSITIONS and more"));
    EXPECT_FALSE(IsHotPositionLine("HOTPOSITIO"));
    EXPECT_FALSE(IsHotPositionLine("hotposition: 1, 2, 3"));
    EXPECT_FALSE(IsHotPositionLine(" HOTPOSITION: 1, 2, 3"));
}

// The angle is hexadecimal with or without 0x: 4000 is 16384 units, or 90 degrees. Coordinates or
// an angle that cannot be read stay 0, and a line without the colon after the prefix yields a
// default position.
TEST(HotPositionText, ParsesLines) {
    const struct {
        const char* text;
        GamePosition position;
    } cases[] = {
        {"//\r\n//c\r\n//\r\n\r\nHOTPOSITION: 10, 20, 30 Angle = 0x4000 Speed = 0.0\r\n",
         {10, 20, 30, 90, {}}},
        {"HOTPOSITION: 10, 20, 30 Angle = 4000 Speed = 0.0", {10, 20, 30, 90, {}}},
        {"HOTPOSITION: 10, 20, 30 Angle = 0X4000 Speed = 0.0\n", {10, 20, 30, 90, {}}},
        {"HOTPOSITION: -1.5e2,2.5,3 Angle=2 Speed=9", {-150, 2.5f, 3, 0.010986328125f, {}}},
        {"HOTPOSITION: 10, 20, 30", {10, 20, 30, 0, {}}},
        {"HOTPOSITION: 10, 20", {10, 20, 0, 0, {}}},
        // The writer's decimal units do not fit 16 bits when read as hexadecimal.
        {"HOTPOSITION: 812.5, -20.5, 300 Angle = 16384 Speed = 0.0", {812.5f, -20.5f, 300, 0, {}}},
        {"HOTPOSITION: 1, 2, 3 Angle = -1 Speed = 0.0", {1, 2, 3, 0, {}}},
        {"HOTPOSITION 1, 2, 3 Angle = 1", {}},
        {"hotposition: 1, 2, 3 Angle = 1\n HOTPOSITION: 1, 2, 3 Angle = 1\n", {}},
        {"// nothing here\r\n", {}},
        {"", {}},
        // Only the first recognised line counts, even when it holds nothing readable.
        {"HOTPOSITIONX\nHOTPOSITION: 1, 2, 3 Angle = 1 Speed = 0.0\n", {}},
        {"HOTPOSITION: 1, 2, 3 Angle = 0 Speed = 0.0\nHOTPOSITION: 4, 5, 6 Angle = 0 Speed = 0.0\n",
         {1, 2, 3, 0, {}}},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseHotPositionText(c.text), c.position) << c.text;
}

// The coordinates have at most six significant digits, so the text holds them without loss.
TEST(HotPositionText, WrittenFileReadsBackCoordinates) {
    const GamePosition written{-1234.56f, 0.5f, 1e7f, 45, "name"};
    const GamePosition read = ParseHotPositionText(ComposeHotPositionText("c", written));
    EXPECT_EQ(read.x, -1234.56f);
    EXPECT_EQ(read.y, 0.5f);
    EXPECT_EQ(read.z, 1e7f);
    EXPECT_TRUE(read.name.empty());
    // 45 degrees are written as 8192 units, read as hexadecimal 0x8192.
    EXPECT_EQ(read.angle, AngleUnitsToHeading(0x8192));
}

// Two units are 0.010986328125 degrees, which six digits shorten to 0.0109863. That is just under
// two units, and cutting off the fraction leaves 1.
TEST(HotPositionText, ListPrecisionCanLowerHeadingByOneUnit) {
    const float heading = AngleUnitsToHeading(2);
    EXPECT_EQ(HeadingToAngleUnits(heading), 2);
    EXPECT_EQ(HeadingToAngleUnits(0.0109863f), 1);
}

} // namespace
