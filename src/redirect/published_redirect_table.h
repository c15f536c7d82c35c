#pragma once

#include "redirect/redirect_table.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

// The redirect table the file-open hook reads on the game's threads, and its hand-over to a
// table read anew while they open files: an open uses the table it started with, whole, until
// it ends, and a replaced table is freed once no open can still use it. At most two tables are
// alive: the one in use and the one it replaced.
//
// Readers count themselves only once CountReaders has been called (the list is followed while
// the game runs); until then the table never changes and a reader only reads the pointer.
//
// How a replaced table is known to be unused: a reader announces itself in one of two counters
// of a slot (picked by its hint, a thread id), the counter of the present epoch's parity, checks
// that the epoch is still that one, and only then reads the table pointer. Replace swaps the
// pointer and then moves to the next epoch. A reader that can hold the replaced table read its
// pointer before the swap, so it announced itself before the epoch moved, in the old parity;
// readers that announce themselves later read the new table. So once each slot's counter of the
// old parity has been seen at zero after the move, every reader of the replaced table has ended.
// Readers that arrive meanwhile count in the other parity, so the old one drains even while the
// game opens files without a pause. The next Replace waits (returns false) until the replaced
// table is freed, so a parity is used again only once the readers counted in it have ended.
class PublishedRedirectTable {
  public:
    PublishedRedirectTable();
    ~PublishedRedirectTable();
    PublishedRedirectTable(const PublishedRedirectTable&) = delete;
    PublishedRedirectTable& operator=(const PublishedRedirectTable&) = delete;

    // Holds the table an open started with until the open ends. Never fails, never waits.
    class Reader {
      public:
        // Uncounted: for a table that is not replaced while the game runs.
        explicit Reader(const PublishedRedirectTable& published) noexcept;
        // Counted in the slot that `hint` picks; readers with different hints rarely share one.
        Reader(const PublishedRedirectTable& published, size_t hint) noexcept;
        ~Reader();
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;

        const RedirectTable& operator*() const noexcept { return *table_; }
        const RedirectTable* operator->() const noexcept { return table_; }

      private:
        std::atomic<uint32_t>* counter_ = nullptr;
        const RedirectTable* table_;
    };

    // The table in use, for the one writer: to fill before any reader exists, and to compare a
    // new table with before it replaces this one.
    RedirectTable& Current() noexcept { return *current_.load(std::memory_order_relaxed); }

    // From now on readers count themselves (Reader with a hint), so that Replace may be called.
    // Called before any reader exists.
    void CountReaders() noexcept { counted_.store(true, std::memory_order_relaxed); }
    bool ReadersCounted() const noexcept { return counted_.load(std::memory_order_relaxed); }

    // Replace and FreeReplaced are the writer's: one thread at a time (the caller makes sure).
    //
    // Hands `table` to the opens that start from now on and keeps the table it replaces until no
    // open can use it. Only when the table replaced before has been freed: otherwise false, and
    // `table` stays with the caller.
    bool Replace(std::unique_ptr<RedirectTable>& table) noexcept;
    // Frees the replaced table once no open can still use it; true when no replaced table is
    // left. Looks at the readers' counters once; never waits.
    bool FreeReplaced() noexcept;

  private:
    static constexpr size_t SLOT_COUNT = 32; // one bit each in slotsInUse_
    // One cache line per slot, so that threads in different slots do not share their counters.
    struct alignas(64) Slot {
        std::atomic<uint32_t> readers[2] = {0, 0};
    };

    // The table in use: owned here, read by the readers through the pointer.
    std::unique_ptr<RedirectTable> owned_;
    std::atomic<RedirectTable*> current_;
    std::atomic<uint32_t> epoch_{0};
    std::atomic<bool> counted_{false};
    mutable Slot slots_[SLOT_COUNT];
    // The writer's: the replaced table, the parity its readers counted in, and the slots not yet
    // seen without such a reader (one bit each).
    std::unique_ptr<RedirectTable> replaced_;
    uint32_t replacedParity_ = 0;
    uint32_t slotsInUse_ = 0;
};

// The process-wide table: read at start before the file-open hook exists; replaced while the
// game runs only when the list is followed.
extern PublishedRedirectTable publishedRedirectTable;

// The table in use, outside any open: before the hook is attached, or in a test's own thread.
void InsertRedirect(std::wstring_view key, std::wstring_view replacement);
const wchar_t* FindRedirect(std::wstring_view key);
