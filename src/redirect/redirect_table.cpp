#include "redirect/redirect_table.h"

#include <utility>

RedirectTable redirectTable;

bool RedirectTable::Insert(std::wstring key, std::wstring replacement) {
    const uint64_t hash = HashPathOrder(key);
    if (!entries_.try_emplace(std::move(key), std::move(replacement)).second) return false;
    keyHashes_.insert(hash);
    return true;
}

const std::wstring* RedirectTable::Find(std::wstring_view key) const {
    if (entries_.empty() || !keyHashes_.contains(HashPathOrder(key))) return nullptr;
    const auto found = entries_.find(key);
    return found == entries_.end() ? nullptr : &found->second;
}

void InsertRedirect(std::wstring key, std::wstring replacement) {
    redirectTable.Insert(std::move(key), std::move(replacement));
}

const std::wstring* FindRedirect(std::wstring_view key) { return redirectTable.Find(key); }
