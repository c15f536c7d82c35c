#pragma once

#include "redirect/path_order.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// Which file is opened in place of which: absolute upper-case paths to replacement paths,
// matched in path order. Keys and values are kept exactly as given.
class RedirectTable {
  public:
    // The first value given for a key stays; false when the key was present already.
    bool Insert(std::wstring_view key, std::wstring replacement);
    // The stored replacement, or null. The pointer stays valid as long as the table.
    const std::wstring* Find(std::wstring_view key) const;
    size_t Size() const { return entries_.size(); }
    // False when no key has `fileName` as its last part (PathFileName). The file-open hook asks
    // for every file the game opens; most are not listed, and this tells so without a search.
    bool MayHoldFileName(std::wstring_view fileName) const;

    // Keeps `text` as long as the table and returns it: keys inserted from inside it are not
    // copied (a whole list read at start costs one allocation per entry, its replacement).
    std::wstring_view Keep(std::wstring text);

  private:
    // Only exact lookups are made, so the entries live in an open-addressed hash table whose
    // hash agrees with path order.
    struct Entry {
        std::wstring_view key;
        size_t hash;
        const std::wstring* replacement;
    };
    // The slot of the key, or the empty slot where it would go.
    size_t SlotOf(std::wstring_view key, size_t hash) const;
    void Grow();
    void AddFileName(std::wstring_view fileName);
    bool IsKept(std::wstring_view key) const;

    std::vector<Entry> entries_;  // in insertion order
    std::vector<uint32_t> slots_; // 0: empty, else an index into entries_ plus 1; at most half full
    // The hashes of the keys' last parts, open-addressed (0: empty), at most half full.
    std::vector<uint32_t> fileNameSlots_;
    size_t fileNameCount_ = 0;
    // Deques keep each string where it is, so the views and pointers above stay valid.
    std::deque<std::wstring> keptTexts_;
    std::deque<std::wstring> ownKeys_;
    std::deque<std::wstring> replacements_;
};

// The process-wide table: filled once during attach, before the file-open hook exists, and
// only read afterwards, from any thread and without a lock.
extern RedirectTable redirectTable;

void InsertRedirect(std::wstring key, std::wstring replacement);
const std::wstring* FindRedirect(std::wstring_view key);
