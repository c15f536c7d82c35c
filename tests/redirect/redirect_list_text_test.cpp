/*
 * Checks how a redirect list, UTF-16 text of the form key|value|, gets from raw bytes to table
 * lookups. The table tests send each list two ways: decoded into a separate string and parsed, or
 * decoded inside storage that the table owns and parsed there; both must give the same pairs. The
 * in-place way has a fixed order: the table takes the storage, the bytes in it are decoded, and
 * the resulting text is parsed into that same table. The last two tests use the decoder and the
 * field splitter without a table, to see where and why they stop.
 */
#include "redirect/redirect_list_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

enum class Encoding { BigEndian, LittleEndian, BigEndianMarked, LittleEndianMarked };

// Writes each unit as two bytes without validating it, so unpaired surrogates reach the decoder as
// they stand. 'K' (0x004B) becomes 00 4B in big-endian order and 4B 00 in little-endian order.
std::string Encode(std::u16string_view text, Encoding encoding) {
    std::string bytes;
    if (encoding == Encoding::LittleEndianMarked) bytes = "\xFF\xFE";
    if (encoding == Encoding::BigEndianMarked) bytes = "\xFE\xFF";
    const bool little = encoding == Encoding::LittleEndian || encoding == Encoding::LittleEndianMarked;
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += little ? low : high;
        bytes += little ? high : low;
    }
    return bytes;
}

// The bytes as the module's reader holds them: at the start of wide characters' storage with
// room for one character more than the text can take; the rest is not cleared there, so it is
// filled with '|' here, which only a decoder that reads past the bytes would see.
std::unique_ptr<wchar_t[]> Stored(const std::string& bytes, size_t& characters) {
    // The larger of two needs: enough wide characters to hold the bytes, and one for each 16-bit
    // unit plus a terminator. Twelve bytes are six units and so take seven characters, whether
    // wchar_t has two bytes or four; an empty file still gets one.
    characters = std::max((bytes.size() + sizeof(wchar_t) - 1) / sizeof(wchar_t), bytes.size() / 2 + 1);
    auto storage = std::make_unique<wchar_t[]>(characters);
    std::fill_n(storage.get(), characters, L'|');
    std::memcpy(storage.get(), bytes.data(), bytes.size());
    return storage;
}

// Copies unit by unit, so a surrogate pair stays two characters in the expected text.
std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;

// The pairs are what the table must hold afterwards, not what the list spells out: a repeated key
// appears once, with its first value.
struct ListCase {
    const char* what;
    std::string bytes;
    Pairs pairs;
};

// The count and the lookups work together: the expected keys are distinct, so an equal count with
// every key found leaves no room for an extra entry. A failed ASSERT leaves only this function;
// the calling test goes on.
void ExpectTableHolds(const RedirectTable& table, const Pairs& pairs) {
    EXPECT_EQ(table.Size(), pairs.size());
    for (const auto& [key, value] : pairs) {
        const wchar_t* found = table.Find(Wide(key));
        ASSERT_NE(found, nullptr) << "missing key " << testing::PrintToString(Wide(key));
        // The string is built from a bare pointer and runs to the first null, so a value not ended
        // right after its last character fails here.
        EXPECT_EQ(std::wstring(found), Wide(value));
    }
}

TEST(RedirectListText, ReadsPairsFromByteSequences) {
    // 258 characters is the longest field the reader accepts. One more ends the reading, and the
    // pairs before it stay in the table.
    const std::u16string field258(258, u'a');
    const std::u16string field259(259, u'b');
    // Some results need tracing. Little-endian bytes without a mark turn '|' (0x007C) into 0x7C00,
    // so no separator is found and no pair is made. A backslash and a slash count as equal in
    // keys, so C:/A repeats C:\A and the first value stays. Four separators make two pairs with
    // empty key and value, of which the table keeps one. The mark followed by one zero byte needs
    // an explicit length, or the string would end before the zero.
    const ListCase cases[] = {
        {"little-endian with mark", Encode(u"K1|V1|", Encoding::LittleEndianMarked), {{u"K1", u"V1"}}},
        {"big-endian with mark", Encode(u"K1|V1|", Encoding::BigEndianMarked), {{u"K1", u"V1"}}},
        {"big-endian without mark", Encode(u"K1|V1|", Encoding::BigEndian), {{u"K1", u"V1"}}},
        // Without a mark the text is big-endian: little-endian bytes come out swapped.
        {"little-endian without mark", Encode(u"K1|V1|", Encoding::LittleEndian), {}},
        {"no final separator", Encode(u"K1|V1", Encoding::BigEndian), {{u"K1", u"V1"}}},
        {"trailing key", Encode(u"K1|V1|K2", Encoding::BigEndian), {{u"K1", u"V1"}}},
        {"trailing key and separator", Encode(u"K1|V1|K2|", Encoding::BigEndian), {{u"K1", u"V1"}}},
        {"line ends are characters",
         Encode(u"K1|V1|\nK2|V2\r\n|", Encoding::LittleEndianMarked),
         {{u"K1", u"V1"}, {u"\nK2", u"V2\r\n"}}},
        {"empty value", Encode(u"K1||K2|V2|", Encoding::BigEndian), {{u"K1", u""}, {u"K2", u"V2"}}},
        {"empty key", Encode(u"|V1|K2|V2", Encoding::BigEndian), {{u"", u"V1"}, {u"K2", u"V2"}}},
        {"duplicate key", Encode(u"K1|V1|K1|V2|", Encoding::BigEndian), {{u"K1", u"V1"}}},
        {"duplicate key in path order",
         Encode(u"C:\\A|V1|C:/A|V2|", Encoding::BigEndian),
         {{u"C:\\A", u"V1"}}},
        {"258-character field",
         Encode(u"K1|" + field258 + u"|K2|V2|", Encoding::BigEndian),
         {{u"K1", field258}, {u"K2", u"V2"}}},
        {"258-character field at the end",
         Encode(u"K1|" + field258, Encoding::BigEndian),
         {{u"K1", field258}}},
        {"259-character field ends the reading",
         Encode(u"K1|V1|K2|" + field259 + u"|K3|V3|", Encoding::BigEndian),
         {{u"K1", u"V1"}}},
        {"259-character key ends the reading",
         Encode(u"K1|V1|" + field259 + u"|V2|", Encoding::BigEndian),
         {{u"K1", u"V1"}}},
        {"odd final byte",
         Encode(u"K1|V1|K2|V2", Encoding::LittleEndianMarked) + "\x7C",
         {{u"K1", u"V1"}, {u"K2", u"V2"}}},
        // An error inside a field ends the text there: the part before it is the last field.
        {"unpaired high surrogate",
         Encode(u"K1|V1|K2|V\xD800X|K3|V3|", Encoding::BigEndian),
         {{u"K1", u"V1"}, {u"K2", u"V"}}},
        {"unpaired low surrogate", Encode(u"K1|V1|K2|\xDC00|K3|V3|", Encoding::BigEndian), {{u"K1", u"V1"}}},
        {"high surrogate at the end", Encode(u"K1|V1\xD83D", Encoding::BigEndian), {{u"K1", u"V1"}}},
        {"unpaired high surrogate, little-endian",
         Encode(u"K1|V1|K2|V\xD800X|K3|V3|", Encoding::LittleEndianMarked),
         {{u"K1", u"V1"}, {u"K2", u"V"}}},
        {"unpaired low surrogate, little-endian",
         Encode(u"K1|V1|K2|\xDC00|K3|V3|", Encoding::LittleEndianMarked),
         {{u"K1", u"V1"}}},
        {"surrogate pair, then an unpaired one, little-endian",
         Encode(u"K1|V\xD83D\xDE00|K2|V\xD83D|K3|V3|", Encoding::LittleEndianMarked),
         {{u"K1", u"V\xD83D\xDE00"}, {u"K2", u"V"}}},
        {"surrogate pair",
         Encode(u"K1|V\xD83D\xDE00|", Encoding::LittleEndianMarked),
         {{u"K1", u"V\xD83D\xDE00"}}},
        {"empty file", "", {}},
        {"one byte", "\xFF", {}},
        {"mark only", "\xFF\xFE", {}},
        {"mark and one byte", std::string("\xFE\xFF\x00", 3), {}},
        {"separators only", Encode(u"||||", Encoding::BigEndian), {{u"", u""}}},
    };
    for (const ListCase& listCase : cases) {
        SCOPED_TRACE(listCase.what);
        RedirectTable table;
        ParseRedirectList(DecodeRedirectListBytes(listCase.bytes), table);
        ExpectTableHolds(table, listCase.pairs);

        // As the module reads a file: decoded where it was read, keys and values kept in the text.
        const DecodedRedirectList expected = DecodeRedirectList(listCase.bytes);
        RedirectTable kept;
        size_t characters = 0;
        std::unique_ptr<wchar_t[]> stored = Stored(listCase.bytes, characters);
        // The table takes ownership before decoding because its entries will refer to this memory.
        // After the move the returned span is the way to reach it.
        const std::span<wchar_t> storage = kept.Keep(std::move(stored), characters);
        // The byte count is passed separately because the storage is larger than the file; the
        // span's size alone would let the '|' filling count as text.
        const RedirectListInPlace inPlace = DecodeRedirectListInPlace(storage, listCase.bytes.size());
        EXPECT_EQ(std::wstring(inPlace.text.begin(), inPlace.text.end()), expected.text);
        // This index is one past the text but still inside the storage, in the extra character
        // that Stored allows for.
        EXPECT_EQ(inPlace.text.data()[inPlace.text.size()], L'\0');
        EXPECT_EQ(inPlace.about.byteOrder, expected.byteOrder);
        EXPECT_EQ(inPlace.about.stop, expected.stop);
        EXPECT_EQ(inPlace.about.unitCount, expected.unitCount);
        EXPECT_EQ(inPlace.about.unpairedUnit, expected.unpairedUnit);
        ParseRedirectListInPlace(inPlace.text, kept);
        ExpectTableHolds(kept, listCase.pairs);
    }
}

// The decoder and the field reader look at two units at a time: a separator or a surrogate is
// found at every position, whichever half of a step it falls in, with or without a mark.
TEST(RedirectListText, FindsSeparatorsAndSurrogatesAtEveryPosition) {
    // Key lengths 0 to 8 move the separators and the surrogate through even and odd positions over
    // several two-unit steps.
    for (size_t at = 0; at < 9; ++at) {
        const std::u16string key(at, u'k');
        for (const Encoding encoding : {Encoding::LittleEndianMarked, Encoding::BigEndian}) {
            SCOPED_TRACE(testing::Message()
                         << "at " << at << (encoding == Encoding::BigEndian ? ", big" : ", little"));
            // The first text has at + 1 + 2 + 1 + at + 1 + 1 + 1 = 2 * at + 7 characters, and its
            // added x keeps the two keys different. The second ends at the surrogate, before any
            // separator, so its key has no value and nothing is stored.
            const struct {
                std::u16string text;
                size_t decoded; // the characters before an unpaired surrogate, or all
                Pairs pairs;
            } lists[] = {
                {key + u"|vv|" + key + u"x|w", 2 * at + 7, {{key, u"vv"}, {key + u"x", u"w"}}},
                {key + u"\xDC00|v|", at, {}},
            };
            for (const auto& list : lists) {
                const std::string bytes = Encode(list.text, encoding);
                RedirectTable copied;
                ParseRedirectList(DecodeRedirectListBytes(bytes), copied);
                ExpectTableHolds(copied, list.pairs);

                RedirectTable kept;
                size_t characters = 0;
                std::unique_ptr<wchar_t[]> stored = Stored(bytes, characters);
                const RedirectListInPlace inPlace =
                    DecodeRedirectListInPlace(kept.Keep(std::move(stored), characters), bytes.size());
                // The table cannot show this for the second list: it would stay empty even if the
                // text were cut too early.
                EXPECT_EQ(inPlace.text.size(), list.decoded);
                ParseRedirectListInPlace(inPlace.text, kept);
                ExpectTableHolds(kept, list.pairs);
            }
        }
    }
}

TEST(RedirectListText, DecodingErrorEndsTheText) {
    // The literal is split because C and D are hexadecimal digits and would otherwise join the
    // escape.
    EXPECT_EQ(DecodeRedirectListBytes(Encode(u"AB\xDC00"
                                             u"CD",
                                             Encoding::BigEndian)),
              L"AB");
    // The first high surrogate is followed by another high one, so it is unpaired and ends the
    // text, although a valid pair comes next.
    EXPECT_EQ(DecodeRedirectListBytes(Encode(u"AB\xD800\xD800\xDC00", Encoding::BigEndian)), L"AB");
    EXPECT_EQ(DecodeRedirectListBytes(Encode(u"AB", Encoding::BigEndian) + std::string(1, '\0')), L"AB");
    // Only the first two bytes can be a byte-order mark.
    EXPECT_EQ(DecodeRedirectListBytes(Encode(u"A\xFEFF", Encoding::BigEndian)), L"A\xFEFF");
    // In big-endian order the first unit is the bytes FE FF, the mark itself, and is dropped; the
    // second is kept as a character.
    EXPECT_EQ(DecodeRedirectListBytes(Encode(u"\xFEFF\xFEFF", Encoding::BigEndian)), L"\xFEFF");
}

// What a report on a list needs from the reader: where and why it stopped, and the byte order.
TEST(RedirectListText, DetailedReadingSaysWhereItStopped) {
    const DecodedRedirectList surrogate =
        DecodeRedirectList(Encode(u"K1|V\xDC01X|", Encoding::LittleEndianMarked));
    EXPECT_EQ(surrogate.text, L"K1|V");
    EXPECT_EQ(surrogate.byteOrder, RedirectListByteOrder::LittleEndianMarked);
    EXPECT_EQ(surrogate.stop, RedirectListDecodeStop::UnpairedSurrogate);
    EXPECT_EQ(surrogate.unpairedUnit, 0xDC01u);
    // All seven units after the mark are counted, including the surrogate and the two behind it,
    // though the text has only four.
    EXPECT_EQ(surrogate.unitCount, 7u);

    const DecodedRedirectList odd = DecodeRedirectList(Encode(u"K1", Encoding::BigEndianMarked) + "x");
    EXPECT_EQ(odd.text, L"K1");
    EXPECT_EQ(odd.byteOrder, RedirectListByteOrder::BigEndianMarked);
    EXPECT_EQ(odd.stop, RedirectListDecodeStop::OddFinalByte);
    EXPECT_EQ(DecodeRedirectList(Encode(u"K1", Encoding::BigEndian)).stop, RedirectListDecodeStop::None);

    const std::wstring longField(259, L'x');
    // Start positions count characters from 0: K1 at 0, V1 at 3, K1 at 6, V2 at 9, K3 at 12 and
    // the long field at 15.
    const std::wstring text = L"K1|V1|K1|V2|K3|" + longField + L"|K4|V4|";
    const RedirectListFields fields = SplitRedirectList(text);
    ASSERT_EQ(fields.entries.size(), 2u); // duplicates are the table's concern
    EXPECT_EQ(fields.entries[1].key.text, L"K1");
    EXPECT_EQ(fields.entries[1].value.start, 9u);
    // Both must be present before they are dereferenced below. K3 is unpaired because the field
    // that should be its value is too long, and K4 is not reached.
    ASSERT_TRUE(fields.unpairedKey && fields.tooLongField);
    EXPECT_EQ(fields.unpairedKey->text, L"K3");
    EXPECT_EQ(fields.tooLongField->start, 15u);
    EXPECT_EQ(fields.tooLongField->text.size(), 259u);

    const RedirectListFields trailing = SplitRedirectList(L"K1|V1|K2");
    EXPECT_EQ(trailing.entries.size(), 1u);
    ASSERT_TRUE(trailing.unpairedKey);
    EXPECT_EQ(trailing.unpairedKey->start, 6u);
    EXPECT_FALSE(trailing.tooLongField);
}

} // namespace
