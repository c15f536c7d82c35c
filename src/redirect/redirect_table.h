#pragma once

#include "redirect/path_order.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Which file is opened in place of which: absolute upper-case paths to replacement paths,
// matched in path order. Keys and values are kept exactly as given.
class RedirectTable {
  public:
    // The first value given for a key stays; false when the key was present already. Key and
    // replacement are copied, unless they lie in a text the table keeps (the replacement
    // followed there by L'\0'): a whole list read at start then costs no allocation per entry.
    bool Insert(std::wstring_view key, std::wstring_view replacement);
    // The stored replacement, ended by L'\0', or null. Valid as long as the table.
    const wchar_t* Find(std::wstring_view key) const;
    size_t Size() const { return entries_.size(); }
    // Makes room for `count` keys in all, so that inserting up to that many grows nothing.
    void Reserve(size_t count);
    // False when no key has `fileName` as its last part (PathFileName). The file-open hook asks
    // for every file the game opens; most are not listed, and this tells so without a search.
    bool MayHoldFileName(std::wstring_view fileName) const;

    // Keeps `text` as long as the table and hands back its `size` characters, which the
    // caller may still change (to end the replacements in place) before inserting from them.
    std::span<wchar_t> Keep(std::unique_ptr<wchar_t[]> text, size_t size);
    std::span<wchar_t> Keep(std::wstring_view text);

    // One key and its replacement (ended by L'\0').
    struct Entry {
        std::wstring_view key;
        size_t hash;
        const wchar_t* replacement;
    };
    // In insertion order.
    std::span<const Entry> Entries() const { return entries_; }

  private:
    // Only exact lookups are made, so the entries live in an open-addressed hash table whose
    // hash agrees with path order.
    struct KeptText {
        std::unique_ptr<wchar_t[]> text;
        size_t size;
    };
    // The slot of the key, or the empty slot where it would go.
    size_t SlotOf(std::wstring_view key, size_t hash) const;
    void Rehash(size_t slotCount);
    void RehashFileNames(size_t slotCount);
    void AddFileName(std::wstring_view fileName);
    bool IsKept(const wchar_t* begin, size_t count) const;

    std::vector<Entry> entries_;  // in insertion order
    std::vector<uint32_t> slots_; // 0: empty, else an index into entries_ plus 1; at most half full
    // The hashes of the keys' last parts, open-addressed (0: empty), at most half full.
    std::vector<uint32_t> fileNameSlots_;
    size_t fileNameCount_ = 0;
    // The kept texts' and the copies' characters never move, so the views above stay valid.
    std::vector<KeptText> keptTexts_;
    std::deque<std::wstring> copies_;
};

// What another table changes against `before`: keys it adds, keys it drops, and keys whose
// replacement differs (as written).
struct RedirectTableChanges {
    size_t added = 0;
    size_t removed = 0;
    size_t changed = 0;
    bool operator==(const RedirectTableChanges&) const = default;
};
RedirectTableChanges CompareRedirectTables(const RedirectTable& before, const RedirectTable& after);
