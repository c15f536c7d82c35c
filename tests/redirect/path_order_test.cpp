#include "redirect/path_order.h"
#include "redirect/redirect_table.h"

#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>

namespace {

struct PathPair {
    const wchar_t* left;
    const wchar_t* right;
    int order; // the sign of ComparePathOrder(left, right)
};

int Sign(int value) { return (value > 0) - (value < 0); }

const PathPair cases[] = {
    {L"C:\\GAMES\\A.BUN", L"C:\\GAMES\\A.BUN", 0},
    {L"C:\\GAMES\\A.BUN", L"C:/GAMES//A.BUN", 0},
    {L"C:\\GAMES\\\\\\A.BUN", L"C:/GAMES/A.BUN", 0},
    {L"C://GAMES\\A.BUN", L"C:\\GAMES\\A.BUN", 0},
    {L"C:\\GAMES\\A.BUN", L"C:\\Games\\A.BUN", -1},
    {L"C:\\GAMES\\A.BUN", L"c:\\GAMES\\A.BUN", -1},
    {L"C:\\GAMES\\A.BUN", L"D:\\GAMES\\A.BUN", -1},
    {L"\\\\SERVER\\SHARE\\A.BUN", L"\\\\SERVER\\SHARE\\A.BUN", 0},
    {L"\\\\SERVER\\SHARE\\A.BUN", L"\\\\SERVER\\\\SHARE/A.BUN", 0},
    // Root names compare first, and a proper prefix of a root name sorts first.
    {L"\\\\SRV\\Z", L"\\\\SRVX\\A", -1},
    {L"\\\\SERVER\\A", L"C:\\A", 1}, // by the code of the first character
    {L"\\\\?\\C:\\A", L"\\\\?\\C:\\A", 0},
    {L"C:\\A\\\\", L"C:/A/", 0},
    {L"C:A//B", L"C:A\\B", 0},
    // Without a root separator first, whatever follows.
    {L"C:GAMES\\A.BUN", L"C:\\GAMES\\A.BUN", -1},
    {L"C:Z", L"C:\\A", -1},
    {L"GAMES\\A.BUN", L"\\GAMES\\A.BUN", -1},
    // A separator sorts before any other character, and a shorter rest sorts first.
    {L"C:\\A\\B", L"C:\\A!B", -1},
    {L"C:\\A//B", L"C:\\A-B", -1},
    {L"C:\\A", L"C:\\A\\B", -1},
    {L"C:\\A", L"C:\\AB", -1},
    {L"C:\\A\\", L"C:\\A", 1},
    {L"C:\\A.BUN", L"C:\\A.BUNX", -1},
    {L"", L"", 0},
    {L"", L"A", -1},
    {L"C:\\\u00C9", L"C:\\\u00E9", -1},
    // Long paths: the same far from the start, and different only near it.
    {L"C:\\GAMES\\NEED FOR SPEED CARBON\\TRACKS\\\\STREAML5RA_1234.BUN",
     L"C:/GAMES/NEED FOR SPEED CARBON/TRACKS/STREAML5RA_1234.BUN", 0},
    {L"C:\\AAAA\\\\\\BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB", L"C:\\AAAA/BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB", 0},
    {L"C:\\GAMES\\NEED FOR SPEED CARBON\\TRACKS\\STREAML5RA_1234.BUN",
     L"C:\\GAMES\\NEED FOR SPEED CARBOM\\TRACKS\\STREAML5RA_1234.BUN", 1},
    {L"\\\\SERVER\\GAMES\\TRACKS\\STREAML5RA_1234.BUN", L"\\\\SERVEX\\GAMES\\TRACKS\\STREAML5RA_1234.BUN",
     -1},
};

TEST(PathOrder, OrdersPairsAsWindowsPathsCompare) {
    for (const PathPair& pair : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(pair.left)) + " against " +
                     testing::PrintToString(std::wstring(pair.right)));
        EXPECT_EQ(Sign(ComparePathOrder(pair.left, pair.right)), pair.order);
        EXPECT_EQ(Sign(ComparePathOrder(pair.right, pair.left)), -pair.order);
        // The table tells keys apart by their last part before it searches: equal paths share it.
        if (pair.order == 0) {
            EXPECT_EQ(PathFileName(pair.left), PathFileName(pair.right));
        }
        RedirectTable table;
        table.Insert(pair.left, L"value");
        EXPECT_EQ(table.Find(pair.right) != nullptr, pair.order == 0);
    }
}

// Lists of modded files name thousands of paths that share a long tail (the same texture file
// in each car's folder) and differ only far from the end, even near the start: they must
// still spread over the table, or reading such a list takes seconds at every start.
TEST(PathOrder, PathsThatDifferAnywhereHashApart) {
    const std::wstring tail = L"\\TEXTURES\\HIGH_RESOLUTION\\DAMAGED\\DIFFUSE_MAP.BIN";
    std::set<size_t> farFromTheEnd, nearTheStart;
    constexpr int COUNT = 1000;
    for (int i = 0; i < COUNT; ++i) {
        farFromTheEnd.insert(HashPathOrder(L"C:\\GAMES\\CARS\\CAR" + std::to_wstring(i) + tail));
        nearTheStart.insert(
            HashPathOrder(L"C:\\GAMES" + std::to_wstring(i) + L"\\CARS\\" + std::wstring(60, L'A') + tail));
    }
    // A few collisions are no harm; a tail-only hash gives one value for all.
    EXPECT_GT(farFromTheEnd.size(), COUNT * 99 / 100);
    EXPECT_GT(nearTheStart.size(), COUNT * 99 / 100);
}

TEST(RedirectTable, FirstValueOfAKeyStaysAndLookupFollowsPathOrder) {
    RedirectTable table;
    EXPECT_TRUE(table.Insert(L"C:\\GAMES\\A.BUN", L"first"));
    EXPECT_FALSE(table.Insert(L"C:/GAMES//A.BUN", L"second"));
    EXPECT_TRUE(table.Insert(L"C:\\Games\\A.BUN", L"lower"));
    EXPECT_EQ(table.Size(), 2u);

    ASSERT_NE(table.Find(L"C:\\GAMES\\A.BUN"), nullptr);
    EXPECT_STREQ(table.Find(L"C:\\\\GAMES/A.BUN"), L"first");
    EXPECT_STREQ(table.Find(L"C:\\Games\\A.BUN"), L"lower");
    EXPECT_EQ(table.Find(L"C:\\GAMES\\A.BU"), nullptr);
    EXPECT_EQ(table.Find(L"C:\\GAMES\\A.BUN\\X"), nullptr);
    EXPECT_EQ(table.Find(L"C:GAMES\\A.BUN"), nullptr);
}

// A key is the table's own once inserted: the caller's string may change or go. Keys from
// inside a text the table keeps are read in place, and so are replacements that the text ends
// with L'\0'; a replacement not ended there is copied, never read on into the text.
TEST(RedirectTable, KeysAndReplacementsOutliveTheCallersStrings) {
    RedirectTable table;
    {
        std::wstring key = L"C:\\GAMES\\TRACKS\\A.BUN";
        std::wstring value = L"a";
        ASSERT_TRUE(table.Insert(key, value));
        key.assign(key.size(), L'X');
        value.assign(1, L'X');
    }
    const std::span<wchar_t> kept = table.Keep(L"C:\\GAMES\\B.BUN|b|C:\\GAMES\\C.BUN|c|");
    const std::wstring_view text(kept.data(), kept.size());
    kept[16] = L'\0';
    ASSERT_TRUE(table.Insert(text.substr(0, 14), text.substr(15, 1)));
    ASSERT_TRUE(table.Insert(text.substr(17, 14), text.substr(32, 1)));
    EXPECT_STREQ(table.Find(L"C:/GAMES/TRACKS/A.BUN"), L"a");
    EXPECT_EQ(table.Find(L"C:\\GAMES\\B.BUN"), kept.data() + 15);
    EXPECT_STREQ(table.Find(L"C:\\GAMES\\C.BUN"), L"c");
    EXPECT_EQ(table.Find(std::wstring(22, L'X')), nullptr);
}

// The table finds a key under every name equal to it in path order, and under no other.
TEST(RedirectTable, FindsExactlyThePathsEqualInPathOrder) {
    for (const PathPair& pair : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(pair.left)) + " against " +
                     testing::PrintToString(std::wstring(pair.right)));
        RedirectTable table;
        ASSERT_TRUE(table.Insert(pair.left, L"value"));
        EXPECT_EQ(table.Find(pair.right) != nullptr, pair.order == 0);
        EXPECT_EQ(table.Insert(pair.right, L"other"), pair.order != 0);
        EXPECT_STREQ(table.Find(pair.left), L"value");
    }
}

} // namespace
