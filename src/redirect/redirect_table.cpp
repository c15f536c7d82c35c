#include "redirect/redirect_table.h"

#include <cstdint>
#include <type_traits>
#include <utility>

RedirectTable redirectTable;

namespace {

uint64_t HashFileName(std::wstring_view fileName) {
    uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (const wchar_t unit : fileName) {
        hash ^= static_cast<std::make_unsigned_t<wchar_t>>(unit);
        hash *= 1099511628211ull;
    }
    return hash;
}

} // namespace

bool RedirectTable::Insert(std::wstring key, std::wstring replacement) {
    const uint64_t hash = HashFileName(PathFileName(key));
    if (!entries_.try_emplace(std::move(key), std::move(replacement)).second) return false;
    fileNameHashes_.insert(hash);
    return true;
}

bool RedirectTable::MayHoldFileName(std::wstring_view fileName) const {
    return fileNameHashes_.contains(HashFileName(fileName));
}

const std::wstring* RedirectTable::Find(std::wstring_view key) const {
    if (entries_.empty() || !MayHoldFileName(PathFileName(key))) return nullptr;
    const auto found = entries_.find(key);
    return found == entries_.end() ? nullptr : &found->second;
}

void InsertRedirect(std::wstring key, std::wstring replacement) {
    redirectTable.Insert(std::move(key), std::move(replacement));
}

const std::wstring* FindRedirect(std::wstring_view key) { return redirectTable.Find(key); }
