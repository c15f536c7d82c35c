// The texts of the interception's error boxes.
#include "graphics/interception_error_text.h"

#include <gtest/gtest.h>

namespace {

TEST(InterceptionErrorText, AttachResultsInLowercaseHexWithTheirSign) {
    EXPECT_EQ(HookAttachFailedText(0x10DD), L"Failed to attach the Vantor module: 0x10dd");
    EXPECT_EQ(HookAttachFailedText(8), L"Failed to attach the Vantor module: 0x8");
    // The sign follows the prefix: -26 is minus 0x1a, not the two's complement 0xffffffe6.
    EXPECT_EQ(HookAttachFailedText(-26), L"Failed to attach the Vantor module: 0x-1a");
    // The magnitude of INT32_MIN does not fit in an int32_t, so a plain negation would overflow.
    EXPECT_EQ(HookAttachFailedText(INT32_MIN), L"Failed to attach the Vantor module: 0x-80000000");
}

TEST(InterceptionErrorText, WindowErrorsAreZeroOrLowercaseHex) {
    // Zero is written without the 0x prefix.
    EXPECT_EQ(WindowProcFailedText(0), L"Failed to initialize the Vantor module: 0");
    EXPECT_EQ(WindowProcFailedText(1400), L"Failed to initialize the Vantor module: 0x578");
    // The code is unsigned here, so the top bit yields no minus sign.
    EXPECT_EQ(WindowProcFailedText(0xFFFFFFFF), L"Failed to initialize the Vantor module: 0xffffffff");
}

} // namespace
