#include "redirect/path_order.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// Length of the root name: a drive designator ("C:"), a device or verbatim prefix ("\\?\",
// "\\.\", "\??\") or a network prefix ("\\server"), as Windows path syntax has them.
size_t RootNameLength(std::wstring_view path) {
    if (path.size() >= 2 && path[1] == L':' && IsDriveLetter(path[0])) return 2;
    if (path.empty() || !IsSeparator(path[0])) return 0;
    if (path.size() >= 4 && IsSeparator(path[3]) && (path.size() == 4 || !IsSeparator(path[4]))) {
        if ((IsSeparator(path[1]) && (path[2] == L'?' || path[2] == L'.')) ||
            (path[1] == L'?' && path[2] == L'?'))
            return 3;
    }
    if (path.size() >= 3 && IsSeparator(path[1]) && !IsSeparator(path[2])) {
        size_t end = 3;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        return end;
    }
    return 0;
}

int CompareCodes(wchar_t left, wchar_t right) {
    using Unit = std::make_unsigned_t<wchar_t>;
    const auto l = static_cast<Unit>(left);
    const auto r = static_cast<Unit>(right);
    return l < r ? -1 : (l > r ? 1 : 0);
}

} // namespace

int ComparePathOrder(std::wstring_view left, std::wstring_view right) {
    const size_t leftRoot = RootNameLength(left);
    const size_t rightRoot = RootNameLength(right);
    const std::wstring_view leftName = left.substr(0, leftRoot);
    const std::wstring_view rightName = right.substr(0, rightRoot);
    for (size_t i = 0; i < leftName.size() && i < rightName.size(); ++i) {
        if (const int order = CompareCodes(leftName[i], rightName[i])) return order;
    }
    if (leftName.size() != rightName.size()) return leftName.size() < rightName.size() ? -1 : 1;

    size_t l = leftRoot;
    size_t r = rightRoot;
    const bool leftRooted = l < left.size() && IsSeparator(left[l]);
    const bool rightRooted = r < right.size() && IsSeparator(right[r]);
    if (leftRooted != rightRooted) return leftRooted ? 1 : -1;

    // The root separator (with any run of separators after it) is not part of the rest.
    while (l < left.size() && IsSeparator(left[l])) ++l;
    while (r < right.size() && IsSeparator(right[r])) ++r;

    while (l < left.size() && r < right.size()) {
        const bool leftSeparator = IsSeparator(left[l]);
        const bool rightSeparator = IsSeparator(right[r]);
        if (leftSeparator && rightSeparator) {
            while (l < left.size() && IsSeparator(left[l])) ++l;
            while (r < right.size() && IsSeparator(right[r])) ++r;
            continue;
        }
        if (leftSeparator) return -1;
        if (rightSeparator) return 1;
        if (const int order = CompareCodes(left[l], right[r])) return order;
        ++l;
        ++r;
    }
    if (l < left.size()) return 1;
    if (r < right.size()) return -1;
    return 0;
}

std::wstring_view PathFileName(std::wstring_view path) {
    size_t start = path.size();
    while (start > 0 && !IsSeparator(path[start - 1]) && path[start - 1] != L':') --start;
    return path.substr(start);
}

size_t HashPathOrder(std::wstring_view path) {
    // Hashes what the order compares, all of it: the root name, whether a root separator
    // follows, and every unit of the rest but its separators (paths that compare equal differ
    // at most in those). The paths of a list share long folder names and may differ anywhere,
    // at the start as in the middle. Two lanes take the units by turns, so that their
    // multiplies overlap (a list of thousands is hashed at every start); the whole is mixed
    // once at the end.
    using Unit = std::make_unsigned_t<wchar_t>;
    const size_t root = RootNameLength(path);
    const bool rooted = root < path.size() && IsSeparator(path[root]);
    constexpr uint32_t PRIME = 0x01000193u;
    uint32_t even = 0x811C9DC5u ^ static_cast<uint32_t>(root << 1 | rooted);
    uint32_t odd = 0x9E3779B9u;
    for (size_t i = 0; i < root; ++i) even = (even ^ (static_cast<Unit>(path[i]) & 0xFFFFu)) * PRIME;
    auto next = [&, i = root]() mutable -> int32_t {
        while (i < path.size() && IsSeparator(path[i])) ++i;
        return i < path.size() ? static_cast<int32_t>(static_cast<Unit>(path[i++]) & 0xFFFFu) : -1;
    };
    for (;;) {
        const int32_t first = next();
        if (first < 0) break;
        even = (even ^ static_cast<uint32_t>(first)) * PRIME;
        const int32_t second = next();
        if (second < 0) break;
        odd = (odd ^ static_cast<uint32_t>(second)) * PRIME;
    }
    uint32_t hash = even ^ (odd ^ odd >> 15) * 0x2C1B3C6Du;
    hash = (hash ^ hash >> 16) * 0x85EBCA6Bu;
    hash = (hash ^ hash >> 13) * 0xC2B2AE35u;
    return hash ^ hash >> 16;
}
