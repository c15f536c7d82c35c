/*
 * Checks that upper-casing a path changes letters one for one and leaves separators, digits and
 * the length alone, within ASCII and beyond.
 */
#include "redirect/upper_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(UpperPath, MapsOnlyLettersKeepingTheLength) {
    EXPECT_EQ(ToUpperPath(L"c:\\games/host\\tracks\\l4ra.bun"), L"C:\\GAMES/HOST\\TRACKS\\L4RA.BUN");
    EXPECT_EQ(ToUpperPath(L"0123456789 !#$%&'()+,-.;=@[]^_`{}~|"), L"0123456789 !#$%&'()+,-.;=@[]^_`{}~|");
    EXPECT_EQ(ToUpperPath(L"\\\\server\\share\\Mixed.Case"), L"\\\\SERVER\\SHARE\\MIXED.CASE");
    EXPECT_EQ(ToUpperPath(L""), L"");
}

TEST(UpperPath, FollowsTheUserLocaleBeyondAscii) {
    EXPECT_EQ(ToUpperPath(L"caf\u00e9\\\u00e9t\u00e9.bun"), L"CAF\u00c9\\\u00c9T\u00c9.BUN");
    // The first letter goes from U+00FF to U+0178, so the result can lie outside the 8-bit range.
    EXPECT_EQ(ToUpperPath(L"\u00ff\u03b1\u0434\u00e0"), L"\u0178\u0391\u0414\u00c0");
    // One character at a time: a letter whose upper case is two letters stays as it is.
    EXPECT_EQ(ToUpperPath(L"stra\u00dfe"), L"STRA\u00dfE");
    // Unpaired surrogates pass through unchanged. The literals are split because b is a
    // hexadecimal digit.
    EXPECT_EQ(ToUpperPath(L"a\xD800"
                          L"b\xDC00"),
              L"A\xD800"
              L"B\xDC00");
}

TEST(UpperPath, LongPathsKeepTheirLength) {
    const std::wstring path = L"c:\\" + std::wstring(40000, L'x') + L"\\y";
    const std::wstring upper = ToUpperPath(path);
    EXPECT_EQ(upper, L"C:\\" + std::wstring(40000, L'X') + L"\\Y");
}

} // namespace
