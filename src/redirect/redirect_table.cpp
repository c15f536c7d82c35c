/*
 * Keeps key and replacement pairs in insertion order and finds them through an open-addressed
 * index of entry numbers. A second set holds just the hashes of the keys' last parts, so asking
 * about a file name compares no text. Inserting grows the index, looks for the key, stores or
 * borrows the characters, then records the last part. Both indexes rely on power-of-two sizes and
 * on staying at most half full.
 */
#include "redirect/redirect_table.h"

#include <algorithm>
#include <cwchar>
#include <functional>
#include <utility>

namespace {

// A hash of the units, two to a multiply; never 0 (0 marks an empty slot).
uint32_t HashFileName(std::wstring_view fileName) {
    // The mask keeps a wider wchar_t from spilling into the other unit's half of the 32-bit word.
    const auto unit = [&](size_t i) { return static_cast<uint32_t>(fileName[i]) & 0xFFFF; };
    uint32_t hash = 2166136261u ^ static_cast<uint32_t>(fileName.size());
    size_t i = 0;
    for (; i + 2 <= fileName.size(); i += 2) {
        hash = (hash ^ (unit(i) | unit(i + 1) << 16)) * 0x9E3779B1u;
        hash ^= hash >> 15;
    }
    if (i < fileName.size()) hash = (hash ^ unit(i)) * 0x9E3779B1u;
    hash = (hash ^ hash >> 13) * 0x85EBCA6Bu;
    hash ^= hash >> 16;
    return hash == 0 ? 1 : hash;
}

// Slots for `count` keys at most half full.
size_t SlotsFor(size_t count) {
    // Doubling from 64 keeps the size a power of two, as the probes' masks need: 32 keys take 64
    // slots, 33 take 128.
    size_t slots = 64;
    while (slots < count * 2) slots *= 2;
    return slots;
}

// Probes from the hash's own slot to the first that is empty (0) or holds `stop`.
size_t Probe(const std::vector<uint32_t>& slots, size_t hash, uint32_t stop) {
    // The walk ends because a table at most half full has an empty slot.
    const size_t mask = slots.size() - 1;
    size_t slot = hash & mask;
    while (slots[slot] != 0 && slots[slot] != stop) slot = (slot + 1) & mask;
    return slot;
}

} // namespace

// Needs a non-empty `slots_`, or the mask would wrap: Insert grows it first and Find checks.
size_t RedirectTable::SlotOf(std::wstring_view key, size_t hash) const {
    const size_t mask = slots_.size() - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const uint32_t index = slots_[slot];
        if (index == 0) return slot;
        const Entry& entry = entries_[index - 1];
        // A key found is nearly always written as the lookup spells it: the same units are equal in
        // path order, at a fraction of the comparison's cost.
        if (entry.hash == hash && (entry.key == key || ComparePathOrder(entry.key, key) == 0)) return slot;
    }
}

void RedirectTable::Reserve(size_t count) {
    entries_.reserve(count);
    if (count * 2 > slots_.size()) Rehash(SlotsFor(count));
    if (count * 2 > fileNameSlots_.size()) RehashFileNames(SlotsFor(count));
}

void RedirectTable::Rehash(size_t slotCount) {
    slots_.assign(slotCount, 0);
    // The entries' keys are distinct and their hashes stored, so the first empty slot will do and
    // no key is read again.
    for (size_t i = 0; i < entries_.size(); ++i)
        slots_[Probe(slots_, entries_[i].hash, 0)] = static_cast<uint32_t>(i + 1);
}

void RedirectTable::RehashFileNames(size_t slotCount) {
    std::vector<uint32_t> old(slotCount, 0);
    old.swap(fileNameSlots_);
    for (const uint32_t hash : old)
        if (hash != 0) fileNameSlots_[Probe(fileNameSlots_, hash, hash)] = hash;
}

void RedirectTable::AddFileName(std::wstring_view fileName) {
    // Growth comes before the duplicate test, so with 32 names in 64 slots even a repeated name
    // doubles the set.
    if ((fileNameCount_ + 1) * 2 > fileNameSlots_.size()) RehashFileNames(SlotsFor(fileNameCount_ + 1));
    const uint32_t hash = HashFileName(fileName);
    const size_t slot = Probe(fileNameSlots_, hash, hash);
    if (fileNameSlots_[slot] == hash) return;
    fileNameSlots_[slot] = hash;
    ++fileNameCount_;
}

bool RedirectTable::MayHoldFileName(std::wstring_view fileName) const {
    if (fileNameSlots_.empty()) return false;
    const uint32_t hash = HashFileName(fileName);
    // Different names can share a hash, so true means only that a full lookup is worthwhile.
    return fileNameSlots_[Probe(fileNameSlots_, hash, hash)] == hash;
}

bool RedirectTable::IsKept(const wchar_t* begin, size_t count) const {
    // std::less orders pointers into unrelated blocks, which a plain < does not promise.
    const std::less<const wchar_t*> before;
    for (const KeptText& kept : keptTexts_) {
        const wchar_t* text = kept.text.get();
        if (!before(begin, text) && !before(text + kept.size, begin) &&
            count <= static_cast<size_t>(text + kept.size - begin))
            return true;
    }
    return false;
}

std::span<wchar_t> RedirectTable::Keep(std::unique_ptr<wchar_t[]> text, size_t size) {
    // Growing the vector moves the owning pointers, not the characters they own.
    const KeptText& kept = keptTexts_.emplace_back(KeptText{std::move(text), size});
    return {kept.text.get(), size};
}

std::span<wchar_t> RedirectTable::Keep(std::wstring_view text) {
    auto copy = std::make_unique_for_overwrite<wchar_t[]>(text.size() + 1);
    std::copy(text.begin(), text.end(), copy.get());
    copy[text.size()] = L'\0';
    // The kept size counts the L'\0' but the returned span leaves it out, so a replacement at the
    // very end can be used in place.
    return Keep(std::move(copy), text.size() + 1).first(text.size());
}

bool RedirectTable::Insert(std::wstring_view key, std::wstring_view replacement) {
    // Growing must precede SlotOf, since a rehash would make the slot found stale.
    if ((entries_.size() + 1) * 2 > slots_.size()) Rehash(SlotsFor(entries_.size() + 1));
    const size_t hash = HashPathOrder(key);
    const size_t slot = SlotOf(key, hash);
    if (slots_[slot] != 0) return false;
    // Copied only once the key is known to be new; the deque leaves earlier strings where they are
    // as it grows.
    if (!IsKept(key.data(), key.size())) key = copies_.emplace_back(key);
    // A replacement is used where it stands only when the kept text ends it there.
    const wchar_t* stored =
        IsKept(replacement.data(), replacement.size() + 1) && replacement.data()[replacement.size()] == L'\0'
            ? replacement.data()
            : copies_.emplace_back(replacement).c_str();
    entries_.push_back({key, hash, stored});
    slots_[slot] = static_cast<uint32_t>(entries_.size());
    AddFileName(PathFileName(key));
    return true;
}

const wchar_t* RedirectTable::Find(std::wstring_view key) const {
    if (slots_.empty()) return nullptr;
    const uint32_t index = slots_[SlotOf(key, HashPathOrder(key))];
    return index == 0 ? nullptr : entries_[index - 1].replacement;
}

RedirectTableChanges CompareRedirectTables(const RedirectTable& before, const RedirectTable& after) {
    RedirectTableChanges changes;
    size_t kept = 0;
    for (const RedirectTable::Entry& entry : after.Entries()) {
        const wchar_t* earlier = before.Find(entry.key);
        if (earlier == nullptr) {
            ++changes.added;
        } else {
            ++kept;
            if (std::wcscmp(earlier, entry.replacement) != 0) ++changes.changed;
        }
    }
    // Keys are distinct within a table, so `kept` cannot exceed the earlier size: from A, B, C to
    // B, C, D gives two kept, one added, one removed.
    changes.removed = before.Size() - kept;
    return changes;
}
