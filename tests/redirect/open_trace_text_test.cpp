// The text of the file-open trace, which tools parse.
#include "redirect/open_trace_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// AppendTraceText adds to the string it is given, so each call starts from an empty one.
std::string TraceText(std::wstring_view text) {
    std::string out;
    AppendTraceText(text, out);
    return out;
}

TEST(OpenTraceText, NamesAreUtf8WithControlCharactersEscaped) {
    EXPECT_EQ(TraceText(L"C:\\x\\Caf\u00e9.bun"), "C:\\x\\Caf\xc3\xa9.bun");
    // The zero is joined on as a single character because the constructor stops reading a literal
    // at its first zero. 0x1F is the last control character below the space.
    EXPECT_EQ(TraceText(std::wstring(L"a\tb\r\nc\x1f") + L'\0' + L"d"), "a\\x09b\\x0D\\x0Ac\\x1F\\x00d");
    // The second character is a surrogate pair in UTF-16 and must become one sequence of four
    // bytes, not two of three.
    EXPECT_EQ(TraceText(L"\u20ac\U0001F600"), "\xe2\x82\xac\xf0\x9f\x98\x80");
    // UTF-8 cannot hold an unpaired surrogate.
    EXPECT_EQ(TraceText(L"a\xD800"
                        L"b\xDC00"),
              "a\xef\xbf\xbd"
              "b\xef\xbf\xbd");
}

TEST(OpenTraceText, LinesHoldEightFields) {
    const std::wstring_view target = L"D:\\Mods\\x.bun";
    TracedOpen open;
    open.time = {9, 5, 7, 42};
    open.thread = 4321;
    open.name = L"tracks\\x.bun";
    open.key = L"C:\\GAME\\TRACKS\\X.BUN";
    open.target = &target;
    open.access = 0x80000000;
    open.disposition = 3;
    std::string line;
    AppendOpenTraceLine(open, line);
    EXPECT_EQ(line, "09:05:07.042\t4321\ttracks\\x.bun\tC:\\GAME\\TRACKS\\X.BUN\t-> D:\\Mods\\x.bun\tread\t"
                    "open existing\tok\r\n");

    const struct {
        uint32_t disposition;
        const char* text;
    } dispositions[] = {{1, "create new"},  {2, "create always"},       {3, "open existing"},
                        {4, "open always"}, {5, "truncate existing"},   {0, "0"},
                        {6, "6"},           {4294967295u, "4294967295"}};
    for (const auto& [disposition, text] : dispositions) {
        TracedOpen failed;
        failed.disposition = disposition;
        failed.access = 0x1F01FF;
        failed.error = 32;
        failed.errorText = L"The process cannot access the file.\r\n";
        line.clear();
        AppendOpenTraceLine(failed, line);
        EXPECT_EQ(line,
                  std::string("00:00:00.000\t0\t\t\tnot listed\tread/write, execute, delete, permissions\t") +
                      text + "\terror 32: The process cannot access the file.\r\n");
    }
}

// What CreateFileW is asked for, in words: the data rights first, then the others; the rights
// that reading and writing bring with them are named only alone.
TEST(OpenTraceText, AccessInWords) {
    const struct {
        uint32_t access;
        const char* words;
    } accesses[] = {
        {0x80000000, "read"},             // GENERIC_READ
        {0x40000000, "write"},            // GENERIC_WRITE
        {0xC0000000, "read/write"},       // both
        {0x00120089, "read"},             // FILE_GENERIC_READ
        {0x00120116, "write"},            // FILE_GENERIC_WRITE
        {0x00000004, "write"},            // FILE_APPEND_DATA
        {0x00000000, "none"},             // the file's attributes only
        {0x00100080, "attributes"},       // FILE_READ_ATTRIBUTES | SYNCHRONIZE
        {0x00060000, "permissions"},      // READ_CONTROL | WRITE_DAC
        {0x80010000, "read, delete"},     // GENERIC_READ | DELETE
        {0x10000000, "all"},              // GENERIC_ALL
        {0xA0000000, "read, execute"},    // GENERIC_READ | GENERIC_EXECUTE
        {0x81000000, "read, 0x01000000"}, // ACCESS_SYSTEM_SECURITY has no word
        {0x02000000, "0x02000000"},       // MAXIMUM_ALLOWED
    };
    for (const auto& [access, words] : accesses)
        EXPECT_EQ(OpenAccessWords(access), words) << std::hex << access;
}

TEST(OpenTraceText, HeaderNamesTheColumnsThenVersionAndStart) {
    EXPECT_EQ(FormatOpenTraceHeader(L"1.4.0", 2026, 12, 3, {7, 8, 9, 999}),
              "# time\tthread\tname\tkey\treplacement\taccess\tdisposition\tresult\r\n"
              "# Vantor 1.4.0 file-open trace, started 2026-12-03 07:08:09\r\n");
}

} // namespace
