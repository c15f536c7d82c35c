/*
 * Converts code-page text to UTF-16 in two passes, one to measure and one to fill.
 */
#include "games/ansi_path.h"

#include <windows.h>

std::wstring AnsiToWide(std::string_view text) {
    if (text.empty()) return {};
    // The length is passed explicitly, so the measured size includes no terminator.
    const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0) return {};
    std::wstring wide(static_cast<size_t>(size), L'\0');
    if (MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), size) !=
        size) {
        return {};
    }
    return wide;
}
