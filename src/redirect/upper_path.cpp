#include "redirect/upper_path.h"

#include <windows.h>

#include <algorithm>
#include <climits>

void ToUpperPathInto(std::wstring_view path, wchar_t* output) {
    if (path.empty()) return;
    // Nearly every path the game opens is ASCII, and the locale maps a-z to A-Z and leaves the
    // rest of ASCII alone: only a path with other characters needs the locale call.
    bool ascii = true;
    for (size_t i = 0; i < path.size(); ++i) {
        const wchar_t c = path[i];
        ascii &= c < 0x80;
        output[i] = c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - (L'a' - L'A')) : c;
    }
    if (ascii) return;
    // LCMAP_UPPERCASE maps each UTF-16 unit on its own, so the length stays; a whole-text
    // call that reports another length, or fails, falls back to one unit at a time.
    if (path.size() <= INT_MAX) {
        const int length = static_cast<int>(path.size());
        if (LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_UPPERCASE, path.data(), length, output, length) == length)
            return;
    }
    for (size_t i = 0; i < path.size(); ++i) {
        wchar_t upper = path[i];
        if (LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_UPPERCASE, &path[i], 1, &upper, 1) != 1) upper = path[i];
        output[i] = upper;
    }
}

std::wstring ToUpperPath(std::wstring_view path) {
    std::wstring upper(path.size(), L'\0');
    ToUpperPathInto(path, upper.data());
    return upper;
}
