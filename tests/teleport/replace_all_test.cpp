/*
 * Checks ReplaceAll against a table of texts: matches are taken from left to right, so replacing
 * "aa" by "b" in "aaa" gives "ba".
 */
#include "teleport/replace_all.h"

#include <gtest/gtest.h>

namespace {

TEST(ReplaceAll, ReplacesWithoutOverlapOrRescanning) {
    const struct {
        const char* text;
        const char* from;
        const char* to;
        const char* result;
    } cases[] = {
        {"a,b,,c", ",", " ", "a b  c"},
        {"aaa", "a", "aa", "aaaaaa"}, // inserted text is not searched again
        {"aaaa", "aa", "a", "aa"},    // matches do not overlap
        {"aaa", "aa", "b", "ba"},
        {"abab", "ab", "b", "bb"},
        {"xyz", "", "q", "xyz"},
        {"xyz", "xyz", "", ""},
        {"abc", "abcd", "x", "abc"},
        {"", "a", "b", ""},
        {"HOTPOSITION: 1", "HOTPOSITION:", " ", "  1"},
    };
    // Text and search string are both printed, since several rows share the same text.
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceAll(c.text, c.from, c.to), c.result) << c.text << " " << c.from;
}

} // namespace
