/*
 * Pins down how decimal text becomes a number: leading digits count, and text without them gives
 * 0.
 */
#include "config/decimal_text.h"

#include <gtest/gtest.h>

namespace {

// Reading stops at the first character that is not a digit, so 0x10 gives 0. A value out of range
// gives 0 too and is not clamped to the limit.
TEST(DecimalTextTest, SignedValues) {
    const std::pair<const char*, int32_t> cases[] = {
        {"0", 0},
        {"-3", -3},
        {"12abc", 12},
        {"-", 0},
        {"abc", 0},
        {"", 0},
        {" 5", 0},
        {"+5", 0},
        {"0x10", 0},
        {"007", 7},
        {"2147483647", 2147483647},
        {"2147483648", 0},
        {"-2147483648", INT32_MIN},
        {"-2147483649", 0},
        {"99999999999", 0},
        {"-0", 0},
        {"5 6", 5},
        {"--1", 0},
    };
    for (auto [text, expected] : cases) EXPECT_EQ(ParseSignedDecimal(text), expected) << text;
}

// A minus sign is no digit here, so -5 gives 0.
TEST(DecimalTextTest, UnsignedValues) {
    const std::pair<const char*, uint32_t> cases[] = {
        {"14", 14}, {"-5", 0},    {"65", 65}, {"4294967295", 4294967295u}, {"4294967296", 0},
        {"", 0},    {"12px", 12}, {"x1", 0},  {"00000000000000000001", 1},
    };
    for (auto [text, expected] : cases) EXPECT_EQ(ParseUnsignedDecimal(text), expected) << text;
}

} // namespace
