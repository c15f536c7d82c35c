/*
 * Checks how numbers in the position files are written and read: floats with six significant
 * digits, decimal text to float, and hexadecimal text to a 16-bit angle. Both readers take a text
 * and an offset to start from, return whether they found a number, and hand the value back through
 * a reference. Tables fix the syntax, the range limits and the rounding, and a long pseudo-random
 * run compares the decimal reader with std::from_chars.
 */
#include "teleport/position_number.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <system_error>

namespace {

// The exponent form starts below 0.0001 and from 1e+06 on, judged after rounding: 999999.5 rounds
// up to seven digits and so becomes "1e+06". Trailing zeros are dropped and the sign of -0 is
// kept. 1e-40 prints as 9.99995e-41 because the nearest float that small is slightly off.
TEST(PositionNumber, FormatsSixSignificantDigits) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {100.0f, "100"},
        {-123.4567f, "-123.457"},
        {123.4567f, "123.457"},
        {1.5e7f, "1.5e+07"},
        {0.00012f, "0.00012"},
        {0.000012f, "1.2e-05"},
        {0.00001f, "1e-05"},
        {0.0f, "0"},
        {-0.0f, "-0"},
        {123456.0f, "123456"},
        {1234567.0f, "1.23457e+06"},
        {0.0001f, "0.0001"},
        {999999.5f, "1e+06"},
        {0.010986328125f, "0.0109863"},
        {812.5f, "812.5"},
        {FLT_MAX, "3.40282e+38"},
        {1e-40f, "9.99995e-41"},
        {-20.5f, "-20.5"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatPositionNumber(c.value), c.text) << c.value;
}

// The end is where the offset must stand afterwards, on failure too: "1e" fails with the offset at
// 2, after the "e". The value counts only when ok is true.
struct ReadCase {
    const char* text;
    bool ok;
    float value;
    size_t end;
};

// Reading stops at the first character that cannot continue the number, so "1,5" gives 1 with the
// offset on the comma and "0x10" gives 0 with the offset on the x. An exponent sign or letter
// without digits makes the whole number invalid instead of being left unread.
TEST(PositionNumber, ReadsDecimalSyntax) {
    const ReadCase cases[] = {
        {"12", true, 12.0f, 2},
        {"  \t-7.5x", true, -7.5f, 7},
        {"+3", true, 3.0f, 2},
        {".5", true, 0.5f, 2},
        {"5.", true, 5.0f, 2},
        {"2e2", true, 200.0f, 3},
        {"2E+2 ", true, 200.0f, 4},
        {"25e-1", true, 2.5f, 5},
        {"1,5", true, 1.0f, 1},
        {"0x10", true, 0.0f, 1},
        {"1e", false, 0.0f, 2},
        {"1e+x", false, 0.0f, 3},
        {".", false, 0.0f, 1},
        {"-", false, 0.0f, 1},
        {"", false, 0.0f, 0},
        {"   ", false, 0.0f, 3},
        {"abc", false, 0.0f, 0},
        {"inf", false, 0.0f, 0},
        {"nan", false, 0.0f, 0},
        {"1e39", false, 0.0f, 4},
        {"-1e39", false, 0.0f, 5},
        {"1e-50", true, 0.0f, 5},
        {"0e999999999999", true, 0.0f, 14},
    };
    for (const ReadCase& c : cases) {
        size_t offset = 0;
        float value = 0.0f;
        EXPECT_EQ(ReadPositionNumber(c.text, offset, value), c.ok) << c.text;
        EXPECT_EQ(offset, c.end) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

// Too small for a float reads as zero; too large is no number. Long digit strings decide by
// their magnitude, not by their exponent alone.
TEST(PositionNumber, TellsUnderflowFromOverflow) {
    // With 40 zeros after the 1, "e-45" brings the value down to 1e-5, which fits. In the last row
    // 1e-41 times 1e80 is 1e39, above the largest float, although the digits alone look tiny.
    const struct {
        std::string text;
        bool ok;
    } cases[] = {
        {"0." + std::string(60, '0') + "1", true},     {"-0." + std::string(60, '0') + "1e5", true},
        {"1" + std::string(40, '0'), false},           {"1" + std::string(40, '0') + "e-45", true},
        {"0." + std::string(40, '0') + "1e80", false},
    };
    for (const auto& c : cases) {
        size_t offset = 0;
        float value = 1.0f;
        EXPECT_EQ(ReadPositionNumber(c.text, offset, value), c.ok) << c.text;
        EXPECT_EQ(offset, c.text.size());
    }
    size_t offset = 0;
    float value = 1.0f;
    ASSERT_TRUE(ReadPositionNumber("-0." + std::string(60, '0') + "1", offset, value));
    // -0.0 equals 0.0 in a comparison, so the sign bit is checked separately.
    EXPECT_TRUE(value == 0.0f && std::signbit(value));
}

// 16777217 is 2^24 + 1, half way between the floats 16777216 and 16777218, and goes to the one
// with the even mantissa. One nonzero digit far behind an exact tie must still tip the result
// upwards.
TEST(PositionNumber, RoundsCorrectlyToFloat) {
    const struct {
        const char* text;
        float value;
    } cases[] = {
        {"0.1", 0.1f},
        {"16777217", 16777216.0f},                                    // tie: to even
        {"16777219", 16777220.0f},                                    // tie: to even, upwards
        {"1.000000059604644775390625", 1.0f},                         // exactly half way
        {"1.00000005960464477539062500000000000000001", 1.00000012f}, // just above half way
        {"3.4028235e38", FLT_MAX},
        {"1e-45", std::bit_cast<float>(1u)},
        {"-1e-50", -0.0f},
        {"0000000000000000000000000000000123.25", 123.25f},
        {"4294967297", 4294967296.0f}, // ten digits: 2^32 + 1 wraps in 32 bits
        {"42949672.97", 42949672.0f},
    };
    for (const auto& c : cases) {
        size_t offset = 0;
        float value = 1.0f;
        ASSERT_TRUE(ReadPositionNumber(c.text, offset, value)) << c.text;
        // Comparing bits tells -0.0 from 0.0, which the "-1e-50" row needs.
        EXPECT_EQ(std::bit_cast<uint32_t>(value), std::bit_cast<uint32_t>(c.value)) << c.text;
    }
}

// Numbers of a few digits take a shorter path than long ones: both read every number as the
// general conversion does, to the bit, wherever the decimal point and the exponent stand.
TEST(PositionNumber, ShortNumbersReadAsTheGeneralConversion) {
    // The start value is fixed, so each run tries the same numbers and a failure can be repeated.
    uint32_t state = 12345;
    const auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (int round = 0; round < 40000; ++round) {
        std::string digits = std::to_string(next() % 1000000000u);
        // Keeps between one and all of the digits, so that short numbers turn up as often as long
        // ones.
        digits.resize(1 + next() % digits.size());
        // Up to three zeros behind at most nine digits give numbers of up to twelve digits.
        if (next() % 4 == 0) digits += std::string(next() % 4, '0');
        std::string text = digits;
        // A point at 0 gives ".123", one at the end gives "123.", and the one value past the end
        // leaves the number without a point.
        if (const size_t point = next() % (digits.size() + 2); point <= digits.size())
            text = digits.substr(0, point) + '.' + digits.substr(point);
        if (next() % 3 == 0) {
            text += 'e';
            // Exponents run from -15 to 15. With at most twelve digits the values stay below 1e27,
            // and those other than zero at 1e-16 or above, so the reference conversion cannot
            // leave the float range.
            text += std::to_string(static_cast<int>(next() % 31) - 15);
        }
        if (text == ".") continue;
        float expected = 0.0f;
        const auto converted = std::from_chars(text.data(), text.data() + text.size(), expected);
        ASSERT_EQ(converted.ec, std::errc()) << text;
        for (const char* sign : {"", "-"}) {
            size_t offset = 0;
            float value = 1.0f;
            ASSERT_TRUE(ReadPositionNumber(sign + text, offset, value)) << sign << text;
            // Negating the float also turns an expected 0 into -0, so the sign of zero is compared
            // too.
            const float signedExpected = *sign ? -expected : expected;
            ASSERT_EQ(std::bit_cast<uint32_t>(value), std::bit_cast<uint32_t>(signedExpected))
                << sign << text;
        }
    }
}

// The value read back may differ from the original, as 123.4567 returns as 123.457. What must hold
// is that writing it again gives the same text.
TEST(PositionNumber, FormattedTextReadsBackToSixDigits) {
    for (float value : {812.5f, -20.5f, 1.5e7f, 0.000012f, 359.99f, -0.0f, 123.4567f}) {
        const std::string text = FormatPositionNumber(value);
        size_t offset = 0;
        float back = 0.0f;
        ASSERT_TRUE(ReadPositionNumber(text, offset, back)) << text;
        EXPECT_EQ(offset, text.size());
        EXPECT_EQ(FormatPositionNumber(back), text);
    }
}

// The value must fit 16 bits: "16384" is 0x16384 here, which is too large, and so is "10000". A
// prefix without digits reads as 0, because its own zero already counts as a number.
TEST(PositionNumber, ReadsHexadecimalAngle) {
    const struct {
        const char* text;
        bool ok;
        uint16_t value;
    } cases[] = {
        {"4000", true, 0x4000}, {" 0x4000 ", true, 0x4000}, {"0X4000", true, 0x4000},
        {"ffff", true, 0xFFFF}, {"FfFf", true, 0xFFFF},     {"0", true, 0},
        {"0x", true, 0},        {"0xg", true, 0},           {"2 0.0", true, 2},
        {"10000", false, 0},    {"-1", false, 0},           {"", false, 0},
        {"g", false, 0},        {"16384", false, 0},
    };
    for (const auto& c : cases) {
        size_t offset = 0;
        uint16_t value = 0;
        EXPECT_EQ(ReadHexadecimalAngle(c.text, offset, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

} // namespace
