/*
 * Tests the text side of the INI format without touching a file: parsing into a map of sections
 * that each map keys to values, formatting that map back, and the trimming and byte conversion
 * helpers. Single lines are covered by a table of parameters, while sections, repeats, line ends
 * and round trips have tests of their own.
 */
#include "config/ini_text.h"

#include <gtest/gtest.h>

namespace {

IniSections Parse(std::wstring_view text) {
    IniSections sections;
    ParseIniText(text, sections);
    return sections;
}

// One line as it stands under a section header, with the key and the value it must produce.
struct LineCase {
    const wchar_t* line;
    const wchar_t* key;
    const wchar_t* value;
};

class IniLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(IniLineTest, ParsesOneLineIntoItsPair) {
    const LineCase& c = GetParam();
    IniSections sections = Parse(std::wstring(L"[S]\n") + c.line + L"\n");
    // Must be an ASSERT: begin() of an empty map may not be dereferenced, so the test has to stop
    // here when no pair was read.
    ASSERT_EQ(sections[L"S"].size(), 1u) << "line: " << testing::PrintToString(std::wstring(c.line));
    auto& [key, value] = *sections[L"S"].begin();
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(value, c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, IniLineTest,
    testing::Values(LineCase{L"a = b ; a note", L"a", L"b"},
                    LineCase{L"list = C:\\a;D:\\b", L"list", L"C:\\a"},
                    LineCase{L"q = \"x;y\"", L"q", L"\"x"},
                    LineCase{L"url = http://host/x", L"url", L"http://host/x"},
                    LineCase{L"a = b // note", L"a", L"b"}, LineCase{L"a = b // c // d", L"a", L"b // c"},
                    LineCase{L"a=b//c", L"a", L"b//c"}, LineCase{L"a = b = c", L"a", L"b = c"},
                    LineCase{L"=x", L"", L"x"}, LineCase{L"  lonely  ", L"lonely", L""},
                    LineCase{L"[open", L"[open", L""}, LineCase{L"\tk\t=\t v \t", L"k", L"v"},
                    LineCase{L"k = 'quoted'", L"k", L"'quoted'"}));

// The pairs before the first header, under [] and under brackets holding only blanks all land in
// the same section, whose name is empty.
TEST(IniTextTest, SectionHeadersAreTrimmedAndEmptyBracketsSelectTheUnnamedSection) {
    IniSections sections = Parse(L"top = 1\n[  MAIN  ]\na = 1\n[]\nb = 2\n[ \t ]\nc = 3\n");
    EXPECT_EQ(sections[L"MAIN"], (IniSection{{L"a", L"1"}}));
    EXPECT_EQ(sections[L""], (IniSection{{L"top", L"1"}, {L"b", L"2"}, {L"c", L"3"}}));
}

// The second [A] adds to the first: j is new and goes in, while k keeps its earlier value.
TEST(IniTextTest, FirstOccurrenceOfAKeyWinsAcrossRepeatedSections) {
    IniSections sections = Parse(L"[A]\nk = first\n[B]\nx = 1\n[A]\nk = second\nj = 2\n");
    EXPECT_EQ(sections[L"A"], (IniSection{{L"k", L"first"}, {L"j", L"2"}}));
}

TEST(IniTextTest, AcceptsCrLfAndLfLineEndsAndALastLineWithoutEnd) {
    // Values are compared exactly, so a carriage return left on the first pair would show as
    // "1\r".
    IniSections sections = Parse(L"[A]\r\none = 1\r\ntwo = 2\nthree = 3");
    EXPECT_EQ(sections[L"A"], (IniSection{{L"one", L"1"}, {L"two", L"2"}, {L"three", L"3"}}));
}

TEST(IniTextTest, KeysAndSectionsAreCaseSensitive) {
    IniSections sections = Parse(L"[main]\nSkipFE = 1\n[MAIN]\nskipfe = 0\n");
    // Counted before the lookups below, since operator[] would add a section that is missing.
    EXPECT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[L"main"].count(L"SkipFE"), 1u);
    EXPECT_EQ(sections[L"MAIN"].count(L"SkipFE"), 0u);
}

// Names go in out of order to show the sorting. An empty section still gets its header, and an
// empty value leaves the blank after the equals sign.
TEST(IniTextTest, FormatsSortedWithFixedSeparatorAndCrLf) {
    IniSections sections;
    sections[L"UI"][L"FontSize2"] = L"32";
    sections[L"UI"][L"FontSize1"] = L"14";
    sections[L"MAIN"][L"b"] = L"";
    sections[L""][L"loose"] = L"x";
    // operator[] alone creates the section, with no keys in it.
    sections[L"Empty"];
    EXPECT_EQ(
        FormatIniText(sections),
        L"[]\r\nloose = x\r\n[Empty]\r\n[MAIN]\r\nb = \r\n[UI]\r\nFontSize1 = 14\r\nFontSize2 = 32\r\n");
}

// Covers what could get lost on the way: quotes, the unnamed section and a key without a value,
// which is written as "empty = " and read back as empty.
TEST(IniTextTest, FormattedTextParsesBackToTheSameDocument) {
    IniSections original = Parse(L"x = 'q'\n[S]\nk =   spaced value  \n[T]\nempty\n");
    EXPECT_EQ(Parse(FormatIniText(original)), original);
}

TEST(IniTextTest, TrimTestsWholeCodeUnitsNotTheirLowByte) {
    // U+0120 and U+2009 have a whitespace low byte / are Unicode spaces; neither is trimmed.
    EXPECT_EQ(TrimWhitespace(L"\u0120a\u0120", true, true), L"\u0120a\u0120");
    EXPECT_EQ(TrimWhitespace(L"\u2009a", true, true), L"\u2009a");
    // The first flag trims the front and the second the end; blanks inside the text stay.
    EXPECT_EQ(TrimWhitespace(L" \t\r\n\v\fa b \t", true, false), L"a b \t");
    EXPECT_EQ(TrimWhitespace(L" a b ", false, true), L" a b");
    EXPECT_EQ(TrimWhitespace(L"   ", true, true), L"");
}

// Goes through the byte values 1 to 255; zero is left out.
TEST(IniTextTest, BytesSurviveWideningAndNarrowing) {
    std::string bytes;
    for (int b = 1; b < 256; ++b) bytes += static_cast<char>(b);
    EXPECT_EQ(NarrowToBytes(WidenBytes(bytes)), bytes);
}

} // namespace
