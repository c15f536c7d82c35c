#pragma once

#include "redirect/path_order.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>

// Which file is opened in place of which: absolute upper-case paths to replacement paths,
// matched in path order. Keys and values are kept exactly as given.
class RedirectTable {
  public:
    // The first value given for a key stays; false when the key was present already.
    bool Insert(std::wstring key, std::wstring replacement);
    // The stored replacement, or null. The pointer stays valid as long as the table.
    const std::wstring* Find(std::wstring_view key) const;
    size_t Size() const { return entries_.size(); }
    // False when no key has `fileName` as its last part (PathFileName). The file-open hook asks
    // for every file the game opens; most are not listed, and this tells so without a search.
    bool MayHoldFileName(std::wstring_view fileName) const;

  private:
    std::map<std::wstring, std::wstring, PathOrderLess> entries_;
    // A hash of each key's last part.
    std::unordered_set<uint64_t> fileNameHashes_;
};

// The process-wide table: filled once during attach, before the file-open hook exists, and
// only read afterwards, from any thread and without a lock.
extern RedirectTable redirectTable;

void InsertRedirect(std::wstring key, std::wstring replacement);
const std::wstring* FindRedirect(std::wstring_view key);
