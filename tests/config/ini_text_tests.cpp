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

// Everything a player may write, unchanged when nothing is set.
const wchar_t PLAYERS_FILE[] = L"; my settings\r\n"
                               L"loose=1\r\n"
                               L"\r\n"
                               L"[ MAIN ]   ; the main part\r\n"
                               L"  Enabled\t=   1   // on\r\n"
                               L"CurrentIndex = 3 ; last used\r\n"
                               L"CurrentIndex = 9\n"
                               L"PositionsFilePath='D:\\Spots\\mine.txt'\r\n"
                               L"lonely\r\n"
                               L"\r\n"
                               L"; the UI below\r\n"
                               L"[UI]\r\n"
                               L"FontSize1 = 20\r\n"
                               L"[Mine]\n"
                               L"x = \"quoted\"\n"
                               L"[MAIN]\r\n"
                               L"SkipFE = 1\r\n"
                               L"[main]\r\n"
                               L"Windowed = 1";

TEST(IniFileTextTest, GivesBackTheTextAsItWasRead) {
    for (const wchar_t* text : {PLAYERS_FILE, L"", L"\n", L"\r\n\r\n", L"a", L"[S]\r", L"x\r\r\ny"})
        EXPECT_EQ(IniFileText(text).Text(), text) << testing::PrintToString(std::wstring(text));
}

// A file saved as "UTF-8" by Notepad starts with the mark EF BB BF: the header after it still
// counts, and the mark comes back with the player's text.
TEST(IniFileTextTest, AUtf8MarkHidesNoHeaderAndStaysInTheFile) {
    const std::wstring text = L"\xEF\xBB\xBF[MAIN]\r\nSkipFE = 1\r\n";
    IniSections sections = Parse(text);
    EXPECT_EQ(sections[L"MAIN"][L"SkipFE"], L"1");
    EXPECT_EQ(sections.count(L"\xEF\xBB\xBF[MAIN]"), 0u);
    IniFileText file(text);
    file.SetValue(L"MAIN", L"SkipFE", L"0");
    file.SetValue(L"", L"top", L"1");
    EXPECT_EQ(file.Text(), L"\xEF\xBB\xBFtop = 1\r\n[MAIN]\r\nSkipFE = 0\r\n");
}

// Each value set changes that value's characters, where the reader took it from, and nothing
// else; a key or section the file lacks gets a line (and a header) of its own.
TEST(IniFileTextTest, SetsValuesInPlaceAndAddsWhatIsMissing) {
    const struct {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* value;
        const wchar_t* before; // in PLAYERS_FILE
        const wchar_t* after;
    } cases[] = {
        // The value alone changes: spacing, a comment after it, quotes stay.
        {L"MAIN", L"Enabled", L"0", L"  Enabled\t=   1   // on\r\n", L"  Enabled\t=   0   // on\r\n"},
        {L"MAIN", L"CurrentIndex", L"5", L"CurrentIndex = 3 ; last used\r\n",
         L"CurrentIndex = 5 ; last used\r\n"},
        {L"MAIN", L"PositionsFilePath", L"E:\\new.txt", L"PositionsFilePath='D:\\Spots\\mine.txt'\r\n",
         L"PositionsFilePath='E:\\new.txt'\r\n"},
        {L"Mine", L"x", L"y", L"x = \"quoted\"\n", L"x = \"y\"\n"},
        // A key without "=" gets one.
        {L"MAIN", L"lonely", L"1", L"lonely\r\n", L"lonely = 1\r\n"},
        // Values that read as the value set already stay as written.
        {L"MAIN", L"PositionsFilePath", L"D:\\Spots\\mine.txt", L"", L""},
        {L"Mine", L"x", L"quoted", L"", L""},
        // A key given twice: the first, which the reader takes; one only in the section's second
        // part, there.
        {L"MAIN", L"SkipFE", L"0", L"[MAIN]\r\nSkipFE = 1\r\n", L"[MAIN]\r\nSkipFE = 0\r\n"},
        // Keys before any header belong to the unnamed section.
        {L"", L"loose", L"2", L"loose=1\r\n", L"loose=2\r\n"},
        // A missing key: after the last pair of the section's first part, before the blank line
        // and the comment that go with the next section; names are case-sensitive.
        {L"MAIN", L"Windowed", L"0", L"lonely\r\n\r\n", L"lonely\r\nWindowed = 0\r\n\r\n"},
        {L"UI", L"FontSize2", L"32", L"FontSize1 = 20\r\n", L"FontSize1 = 20\r\nFontSize2 = 32\r\n"},
        {L"", L"top", L"t", L"loose=1\r\n", L"loose=1\r\ntop = t\r\n"},
        // A missing section: at the end of the file, whose last line gets a line end first; new
        // lines end as the file's first line does.
        {L"DEBUG", L"TraceFileOpens", L"1", L"Windowed = 1",
         L"Windowed = 1\r\n[DEBUG]\r\nTraceFileOpens = 1\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "[" << testing::PrintToString(std::wstring(c.section)) << "] "
                                        << testing::PrintToString(std::wstring(c.key)));
        IniFileText text(PLAYERS_FILE);
        text.SetValue(c.section, c.key, c.value);
        std::wstring expected = PLAYERS_FILE;
        const size_t at = expected.find(c.before);
        ASSERT_NE(at, std::wstring::npos);
        expected.replace(at, std::wstring_view(c.before).size(), c.after);
        EXPECT_EQ(text.Text(), expected);
        // The reader finds the value set.
        std::wstring read = Parse(text.Text())[c.section][c.key];
        if (read.size() >= 2 && (read.front() == L'"' || read.front() == L'\''))
            read = read.substr(1, read.size() - 2);
        EXPECT_EQ(read, c.value);
    }
}

TEST(IniFileTextTest, ValuesThatNeedQuotesGetThemAndEmptyValuesGetTheirPlace) {
    const struct {
        const wchar_t* before;
        const wchar_t* value;
        const wchar_t* after;
    } cases[] = {
        {L"[S]\nk = v\n", L" padded ", L"[S]\nk = \" padded \"\n"},
        {L"[S]\nk = v\n", L"'x'", L"[S]\nk = \"'x'\"\n"},
        {L"[S]\nk = v\n", L"", L"[S]\nk = \"\"\n"},
        {L"[S]\nk = ; note\n", L"5", L"[S]\nk = 5 ; note\n"},
        {L"[S]\nk=\n", L"5", L"[S]\nk= 5\n"},
        {L"[S]\nk ; note\n", L"5", L"[S]\nk = 5 ; note\n"},
        {L"[S]\nk = \"\n", L"5", L"[S]\nk = 5\n"},            // a lone quote is no pair of quotes
        {L"[S]\nk = \"abc'\n", L"abc", L"[S]\nk = \"abc'\n"}, // reads as abc already
        {L"[S]\n", L"5", L"[S]\nk = 5\n"},
        {L"[S]\n; about S\n[T]\n", L"5", L"[S]\nk = 5\n; about S\n[T]\n"},
        {L"", L"5", L"[S]\r\nk = 5\r\n"},
        {L"[main]\nk = 1", L"5", L"[main]\nk = 1\n[S]\nk = 5\n"},
    };
    for (const auto& c : cases) {
        IniFileText text(c.before);
        text.SetValue(L"S", L"k", c.value);
        EXPECT_EQ(text.Text(), c.after) << testing::PrintToString(std::wstring(c.before));
    }
}

// Keys set one after another into a file that lacks them keep the order they were set in.
TEST(IniFileTextTest, NewKeysFollowEachOtherInTheOrderSet) {
    IniFileText text(L"[MAIN]\nEnabled = 1\n[UI]\nFontSize1 = 9\n");
    text.SetValue(L"MAIN", L"ValidateEXE", L"1");
    text.SetValue(L"MAIN", L"CurrentIndex", L"0");
    text.SetValue(L"DEBUG", L"A", L"1");
    text.SetValue(L"DEBUG", L"B", L"2");
    EXPECT_EQ(text.Text(), L"[MAIN]\nEnabled = 1\nValidateEXE = 1\nCurrentIndex = 0\n[UI]\nFontSize1 = "
                           L"9\n[DEBUG]\nA = 1\nB = 2\n");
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
