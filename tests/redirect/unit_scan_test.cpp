#include "redirect/unit_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every position in and around a step of eight, so each lane and the one-by-one tail are seen.
TEST(UnitScan, FindsTheFirstMatchingUnitAtEveryPosition) {
    for (size_t length = 0; length <= 20; ++length) {
        for (size_t at = 0; at <= length; ++at) {
            std::wstring text(length, L'k');
            if (at < length) text[at] = L'|';
            if (at + 3 < length) text[at + 3] = L'|'; // a later one is not the first
            for (size_t from = 0; from <= length; ++from) {
                SCOPED_TRACE(testing::Message() << "length " << length << ", at " << at << ", from " << from);
                const size_t expected = FindUnitWithoutSse2(text.data(), from, length, 0xFFFFFFFF, L'|');
                EXPECT_EQ(FindUnit(text.data(), from, length, 0xFFFFFFFF, L'|'), expected);
                EXPECT_EQ(expected, from <= at ? at : (from <= at + 3 && at + 3 < length ? at + 3 : length));
            }
        }
    }
}

// The mask picks out a range: the decoder looks for any surrogate (0xD800 to 0xDFFF) this way,
// and units above 0x7FFF, which are negative as signed 16-bit lanes, must not confuse it.
TEST(UnitScan, MaskedSearchFindsAnyUnitOfTheRange) {
    const struct {
        wchar_t unit;
        bool surrogate;
    } cases[] = {{0xD7FF, false}, {0xD800, true},  {0xDBFF, true},  {0xDC00, true},
                 {0xDFFF, true},  {0xE000, false}, {0xFFFF, false}, {0x5800, false}};
    for (const auto& unitCase : cases) {
        for (size_t at = 0; at < 17; ++at) {
            SCOPED_TRACE(testing::Message()
                         << std::hex << unsigned(unitCase.unit) << std::dec << " at " << at);
            std::wstring text(17, L'a');
            text[at] = unitCase.unit;
            const size_t found = FindUnit(text.data(), 0, text.size(), 0xF800, 0xD800);
            EXPECT_EQ(found, unitCase.surrogate ? at : text.size());
            EXPECT_EQ(found, FindUnitWithoutSse2(text.data(), 0, text.size(), 0xF800, 0xD800));
        }
    }
}

// A key's flags come from any of its units, wherever it stands; letters' neighbours in the code
// table are no lower-case letters.
TEST(UnitScan, KeyFlagsSeeEveryUnit) {
    const struct {
        wchar_t unit;
        bool lineEnd, lowerCase;
    } cases[] = {{L'\r', true, false},   {L'\n', true, false},   {L'a', false, true},   {L'z', false, true},
                 {L'm', false, true},    {L'`', false, false},   {L'{', false, false},  {L'A', false, false},
                 {0x0D0A, false, false}, {0xFF41, false, false}, {0x8061, false, false}};
    for (const auto& unitCase : cases) {
        for (size_t length = 1; length <= 19; ++length) {
            for (size_t at = 0; at < length; ++at) {
                SCOPED_TRACE(testing::Message() << std::hex << unsigned(unitCase.unit) << std::dec << " at "
                                                << at << " of " << length);
                std::wstring text(length, L'K');
                text[at] = unitCase.unit;
                const KeyUnitFlags flags = ScanKeyUnits(text.data(), text.size());
                EXPECT_EQ(flags.lineEnd, unitCase.lineEnd);
                EXPECT_EQ(flags.lowerCase, unitCase.lowerCase);
            }
        }
    }
    const KeyUnitFlags none = ScanKeyUnits(L"", 0);
    EXPECT_FALSE(none.lineEnd || none.lowerCase);
}

} // namespace
