/*
 * Checks the exact wording of the version question through plain string calls, without opening a
 * window.
 */
#include "games/version_check_text.h"

#include <gtest/gtest.h>

namespace {

// Zero stands alone without the 0x prefix. Other values get the prefix, lower-case digits and no
// padding, so 0xABCDEF becomes 0xabcdef.
TEST(VersionCheckText, FormatsEntryPoints) {
    const struct {
        uint32_t entryPoint;
        const wchar_t* text;
    } cases[] = {
        {0, L"0"},
        {1, L"0x1"},
        {0x400000, L"0x400000"},
        {0x87E926, L"0x87e926"},
        {0x1A5DBF0, L"0x1a5dbf0"},
        {0xFFFFFFFF, L"0xffffffff"},
        {0xABCDEF, L"0xabcdef"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatEntryPoint(c.entryPoint), c.text);
}

// The space before the first line break is part of the expected text, and a zero entry point
// appears as (0).
TEST(VersionCheckText, ComposesTheQuestion) {
    EXPECT_EQ(ComposeVersionCheckMessage(0x401000, L"1.0.0.1613"),
              L"The current game version is not supported (0x401000). \n\nSupported game version: 1.0.0.1613"
              L"\n\nWould you like to activate the Vantor anyway?");
    EXPECT_EQ(ComposeVersionCheckMessage(0, L"1.4"),
              L"The current game version is not supported (0). \n\nSupported game version: 1.4"
              L"\n\nWould you like to activate the Vantor anyway?");
    EXPECT_STREQ(VERSION_CHECK_CAPTION, L"Compatibility Check - Rallex-Vantor by Orrindel");
}

} // namespace
