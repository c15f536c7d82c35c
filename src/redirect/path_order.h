#pragma once

#include <cstdint>
#include <string_view>

// The order of redirect keys, and so the notion of "the same file name" for a lookup.
// Root names compare by code value (a shorter prefix first); a path without a root
// separator sorts before one with it; the rest compares character by character, where '\'
// and '/' are one separator, a run of separators counts as one and a separator sorts before
// any other character. Case matters.
int ComparePathOrder(std::wstring_view left, std::wstring_view right);

// A hash that paths equal in that order share (separator runs and kinds do not change it).
// Cheaper than a search of ordered keys, it tells most paths that have no key apart.
uint64_t HashPathOrder(std::wstring_view path);

struct PathOrderLess {
    using is_transparent = void;
    bool operator()(std::wstring_view left, std::wstring_view right) const {
        return ComparePathOrder(left, right) < 0;
    }
};
