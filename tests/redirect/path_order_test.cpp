#include "redirect/path_order.h"
#include "redirect/redirect_table.h"

#include <gtest/gtest.h>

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

TEST(RedirectTable, FirstValueOfAKeyStaysAndLookupFollowsPathOrder) {
    RedirectTable table;
    EXPECT_TRUE(table.Insert(L"C:\\GAMES\\A.BUN", L"first"));
    EXPECT_FALSE(table.Insert(L"C:/GAMES//A.BUN", L"second"));
    EXPECT_TRUE(table.Insert(L"C:\\Games\\A.BUN", L"lower"));
    EXPECT_EQ(table.Size(), 2u);

    ASSERT_NE(table.Find(L"C:\\GAMES\\A.BUN"), nullptr);
    EXPECT_EQ(*table.Find(L"C:\\\\GAMES/A.BUN"), L"first");
    EXPECT_EQ(*table.Find(L"C:\\Games\\A.BUN"), L"lower");
    EXPECT_EQ(table.Find(L"C:\\GAMES\\A.BU"), nullptr);
    EXPECT_EQ(table.Find(L"C:\\GAMES\\A.BUN\\X"), nullptr);
    EXPECT_EQ(table.Find(L"C:GAMES\\A.BUN"), nullptr);
}

// A key is the table's own once inserted: the caller's string may change or go. Keys from
// inside a text the table keeps are read in place.
TEST(RedirectTable, KeysOutliveTheCallersStrings) {
    RedirectTable table;
    {
        std::wstring key = L"C:\\GAMES\\TRACKS\\A.BUN";
        ASSERT_TRUE(table.Insert(key, L"a"));
        key.assign(key.size(), L'X');
    }
    const std::wstring_view kept = table.Keep(L"C:\\GAMES\\B.BUN|b|");
    ASSERT_TRUE(table.Insert(kept.substr(0, 14), L"b"));
    ASSERT_NE(table.Find(L"C:/GAMES/TRACKS/A.BUN"), nullptr);
    EXPECT_EQ(*table.Find(L"C:/GAMES/TRACKS/A.BUN"), L"a");
    ASSERT_NE(table.Find(L"C:\\GAMES\\B.BUN"), nullptr);
    EXPECT_EQ(*table.Find(L"C:\\GAMES\\B.BUN"), L"b");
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
        EXPECT_EQ(*table.Find(pair.left), L"value");
    }
}

} // namespace
