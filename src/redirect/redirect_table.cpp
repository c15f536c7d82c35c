#include "redirect/redirect_table.h"

#include <utility>

RedirectTable redirectTable;

bool RedirectTable::Insert(std::wstring key, std::wstring replacement) {
    return entries_.try_emplace(std::move(key), std::move(replacement)).second;
}

const std::wstring* RedirectTable::Find(std::wstring_view key) const {
    const auto found = entries_.find(key);
    return found == entries_.end() ? nullptr : &found->second;
}

void InsertRedirect(std::wstring key, std::wstring replacement) {
    redirectTable.Insert(std::move(key), std::move(replacement));
}

const std::wstring* FindRedirect(std::wstring_view key) { return redirectTable.Find(key); }
