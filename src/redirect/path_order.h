#pragma once

#include <cstddef>
#include <string_view>

// The order of redirect keys, and so the notion of "the same file name" for a lookup.
// Root names compare by code value (a shorter prefix first); a path without a root
// separator sorts before one with it; the rest compares character by character, where '\'
// and '/' are one separator, a run of separators counts as one and a separator sorts before
// any other character. Case matters.
int ComparePathOrder(std::wstring_view left, std::wstring_view right);

// The last part of a path: what follows its last '\', '/' or ':' (all of it when none).
// Paths equal in path order have the same last part.
std::wstring_view PathFileName(std::wstring_view path);

// A hash that agrees with the order: paths that compare equal hash alike.
size_t HashPathOrder(std::wstring_view path);

struct PathOrderLess {
    using is_transparent = void;
    bool operator()(std::wstring_view left, std::wstring_view right) const {
        return ComparePathOrder(left, right) < 0;
    }
};
