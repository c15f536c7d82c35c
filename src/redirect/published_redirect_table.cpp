#include "redirect/published_redirect_table.h"

#include <utility>

PublishedRedirectTable publishedRedirectTable;

namespace {

constexpr uint32_t ALL_SLOTS = 0xFFFFFFFFu;

} // namespace

PublishedRedirectTable::PublishedRedirectTable()
    : owned_(std::make_unique<RedirectTable>()), current_(owned_.get()) {}

PublishedRedirectTable::~PublishedRedirectTable() = default;

PublishedRedirectTable::Reader::Reader(const PublishedRedirectTable& published) noexcept
    : table_(published.current_.load(std::memory_order_acquire)) {}

PublishedRedirectTable::Reader::Reader(const PublishedRedirectTable& published, size_t hint) noexcept {
    Slot& slot = published.slots_[hint % SLOT_COUNT];
    // Announced in the parity of an epoch that is still the present one when the announcement
    // is in place: the table pointer read after it is that epoch's table or a later one.
    for (;;) {
        const uint32_t epoch = published.epoch_.load(std::memory_order_seq_cst);
        std::atomic<uint32_t>& counter = slot.readers[epoch & 1];
        counter.fetch_add(1, std::memory_order_seq_cst);
        if (published.epoch_.load(std::memory_order_seq_cst) == epoch) {
            counter_ = &counter;
            break;
        }
        counter.fetch_sub(1, std::memory_order_release);
    }
    table_ = published.current_.load(std::memory_order_seq_cst);
}

PublishedRedirectTable::Reader::~Reader() {
    // Release: the reads of the table happen before the writer that sees the count drop frees it.
    if (counter_ != nullptr) counter_->fetch_sub(1, std::memory_order_release);
}

bool PublishedRedirectTable::Replace(std::unique_ptr<RedirectTable>& table) noexcept {
    if (!table || !FreeReplaced()) return false;
    const uint32_t epoch = epoch_.load(std::memory_order_relaxed); // only the writer changes it
    replaced_ = std::exchange(owned_, std::move(table));
    current_.exchange(owned_.get(), std::memory_order_seq_cst);
    replacedParity_ = epoch & 1;
    slotsInUse_ = ALL_SLOTS;
    epoch_.store(epoch + 1, std::memory_order_seq_cst);
    FreeReplaced();
    return true;
}

bool PublishedRedirectTable::FreeReplaced() noexcept {
    if (!replaced_) return true;
    for (size_t i = 0; i < SLOT_COUNT; ++i) {
        const uint32_t bit = 1u << i;
        // Seen at zero after the epoch moved: the readers counted there before it moved have
        // ended, and the acquire orders their reads of the table before the free.
        if ((slotsInUse_ & bit) != 0 &&
            slots_[i].readers[replacedParity_].load(std::memory_order_seq_cst) == 0)
            slotsInUse_ &= ~bit;
    }
    if (slotsInUse_ != 0) return false;
    replaced_.reset();
    return true;
}

void InsertRedirect(std::wstring_view key, std::wstring_view replacement) {
    publishedRedirectTable.Current().Insert(key, replacement);
}

const wchar_t* FindRedirect(std::wstring_view key) { return publishedRedirectTable.Current().Find(key); }
