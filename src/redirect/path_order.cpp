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
    // Hashes what the order compares: the root name, whether a root separator follows, and
    // the rest with each run of separators as one '\\' (the rest holds no other separator),
    // of which only the last HASHED_UNITS: the paths of a list share long folder names and
    // differ near their ends. Two units of that sequence go into each 32-bit multiply.
    constexpr size_t HASHED_UNITS = 32;
    using Unit = std::make_unsigned_t<wchar_t>;
    const size_t root = RootNameLength(path);
    size_t start = root;
    const bool rooted = start < path.size() && IsSeparator(path[start]);
    while (start < path.size() && IsSeparator(path[start])) ++start;
    uint32_t hash = 0x811C9DC5u ^ static_cast<uint32_t>(root << 1 | rooted);
    uint32_t pair = 0;
    size_t units = 0;
    const auto mix = [&](uint32_t both) {
        hash = (hash ^ both) * 0x9E3779B1u;
        hash ^= hash >> 15;
    };
    const auto take = [&](uint32_t unit) {
        if (units++ & 1)
            mix(pair | unit << 16);
        else
            pair = unit & 0xFFFF;
    };
    for (size_t r = 0; r < root; ++r) take(static_cast<Unit>(path[r]));
    // From the end: a run of separators inside the rest never reaches its start.
    size_t i = path.size();
    while (i > start && units < HASHED_UNITS + root) {
        // Most steps take two units that are no separators at once.
        if ((units & 1) == 0 && i >= start + 2 && units + 2 <= HASHED_UNITS + root &&
            !IsSeparator(path[i - 1]) && !IsSeparator(path[i - 2])) {
            mix((static_cast<Unit>(path[i - 1]) & 0xFFFFu) |
                static_cast<uint32_t>(static_cast<Unit>(path[i - 2])) << 16);
            units += 2;
            i -= 2;
            continue;
        }
        const wchar_t c = path[--i];
        if (!IsSeparator(c)) {
            take(static_cast<Unit>(c));
            continue;
        }
        take(L'\\');
        while (IsSeparator(path[i - 1])) --i;
    }
    hash = (hash ^ pair ^ static_cast<uint32_t>(units)) * 0x85EBCA6Bu;
    return hash ^ hash >> 13;
}
