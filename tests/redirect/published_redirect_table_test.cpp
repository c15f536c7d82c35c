// The table's hand-over while readers look up: each reader sees one table whole, and a replaced
// table lives until its last reader ends (AddressSanitizer finds a read of a freed one, and
// ThreadSanitizer a free that is not ordered after the reads).
#include "redirect/published_redirect_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cwchar>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t KEY_COUNT = 64;

std::wstring Key(size_t i) { return L"C:\\GAMES\\CARBON\\TRACKS\\STREAM" + std::to_wstring(i) + L".BUN"; }

// Two contents that differ in every way a reload can: table A lists every key; B lists the even
// keys with other replacements and keys of its own.
std::wstring Replacement(char table, size_t i) {
    return std::wstring(1, static_cast<wchar_t>(table)) + L":\\MODS\\" + std::to_wstring(i) + L".BUN";
}

std::unique_ptr<RedirectTable> MakeTable(char table) {
    auto made = std::make_unique<RedirectTable>();
    for (size_t i = 0; i < KEY_COUNT; ++i) {
        if (table == 'A' || i % 2 == 0) made->Insert(Key(i), Replacement(table, i));
        if (table == 'B') made->Insert(Key(KEY_COUNT + i), Replacement(table, KEY_COUNT + i));
    }
    return made;
}

// What `table` answers for key `i`, or none.
std::wstring Expected(char table, size_t i) {
    if (i >= 2 * KEY_COUNT) return {};
    if (table == 'A') return i < KEY_COUNT ? Replacement('A', i) : std::wstring();
    return i >= KEY_COUNT || i % 2 == 0 ? Replacement('B', i) : std::wstring();
}

std::wstring Found(const RedirectTable& table, size_t i) {
    const wchar_t* found = table.Find(Key(i));
    return found ? std::wstring(found) : std::wstring();
}

TEST(PublishedRedirectTable, AReplacedTableLivesUntilItsLastReaderEnds) {
    PublishedRedirectTable published;
    published.Current().Insert(Key(0), L"old");
    published.CountReaders();
    auto first = std::make_unique<PublishedRedirectTable::Reader>(published, 1);

    auto table = MakeTable('B');
    ASSERT_TRUE(published.Replace(table));
    EXPECT_EQ(table, nullptr);
    EXPECT_STREQ((*first)->Find(Key(0)), L"old");
    {
        // A reader in the same slot that starts after the hand-over sees the new table.
        const PublishedRedirectTable::Reader later(published, 1);
        EXPECT_EQ(Found(*later, 0), Replacement('B', 0));
        EXPECT_FALSE(published.FreeReplaced());
    }
    // Two tables at most: the next hand-over waits for the replaced one to be freed.
    auto next = MakeTable('A');
    EXPECT_FALSE(published.Replace(next));
    ASSERT_NE(next, nullptr);
    EXPECT_STREQ((*first)->Find(Key(0)), L"old");

    first.reset();
    const PublishedRedirectTable::Reader after(published, 1);
    // Readers of the new table do not keep the replaced one alive.
    EXPECT_TRUE(published.FreeReplaced());
    EXPECT_TRUE(published.Replace(next));
    EXPECT_EQ(Found(*after, 1), std::wstring());
    EXPECT_EQ(Found(published.Current(), 1), Replacement('A', 1));
}

// Readers in many threads while another publishes tables of alternating contents: each reader's
// lookups all answer from one of the two, and each replacement is read whole after more
// lookups and a yield, so a table freed under a reader is read after its free.
TEST(PublishedRedirectTable, ReadersSeeOneTableWholeWhileTablesAreReplaced) {
    constexpr int READERS = 8;
#ifdef _WIN32
    // Natively under the sanitizers this runs a thousand hand-overs; under Wine (ten times slower
    // yet in the emulated guest) fewer do, and the real hook's own test covers the threads there.
    constexpr int PUBLISHED = 200;
#else
    constexpr int PUBLISHED = 1000;
#endif
    PublishedRedirectTable published;
    published.CountReaders();
    std::unique_ptr<RedirectTable> first = MakeTable('A');
    ASSERT_TRUE(published.Replace(first));

    std::atomic<bool> done{false};
    std::atomic<int> mixed{0}, lookups{0};
    std::atomic<int> seen[2] = {0, 0};
    std::vector<std::thread> readers;
    for (int t = 0; t < READERS; ++t) {
        readers.emplace_back([&, t] {
            size_t i = static_cast<size_t>(t);
            while (!done.load()) {
                const PublishedRedirectTable::Reader table(published, static_cast<size_t>(t));
                const wchar_t* firstFound = table->Find(Key(i % (2 * KEY_COUNT)));
                // Key 1 is listed in A only: it tells the tables apart.
                const char which = table->Find(Key(1)) != nullptr ? 'A' : 'B';
                ++seen[which == 'A' ? 0 : 1];
                bool whole = true;
                for (size_t k = 0; k < 2 * KEY_COUNT + 2; k += 3)
                    whole = whole && Found(*table, k) == Expected(which, k);
                std::this_thread::yield();
                const std::wstring expected = Expected(which, i % (2 * KEY_COUNT));
                whole = whole && (firstFound ? expected == firstFound : expected.empty());
                if (!whole) ++mixed;
                ++lookups;
                i += 7;
            }
        });
    }
    // The readers run before the first hand-over and after the last.
    while (lookups.load() < READERS) std::this_thread::yield();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    int replaced = 0;
    for (int n = 0; n < PUBLISHED && std::chrono::steady_clock::now() < limit; ++n) {
        std::unique_ptr<RedirectTable> table = MakeTable(n % 2 == 0 ? 'B' : 'A');
        // The replaced table drains although the readers never pause.
        while (!published.Replace(table) && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
        if (table == nullptr) ++replaced;
    }
    const int before = lookups.load();
    while (lookups.load() < before + READERS) std::this_thread::yield();
    done = true;
    for (std::thread& reader : readers) reader.join();

    EXPECT_EQ(replaced, PUBLISHED);
    EXPECT_EQ(mixed.load(), 0) << "of " << lookups.load() << " lookups";
    EXPECT_GT(seen[0].load(), 0);
    EXPECT_GT(seen[1].load(), 0);
    EXPECT_TRUE(published.FreeReplaced());
}

} // namespace
