/*
 * Writes report lines to standard output and converts text between UTF-8 and UTF-16.
 */
#include "event_output.h"

#include <windows.h>

#include <mutex>

void Report(const JsonLine& line) {
    static std::mutex outputLock;
    std::string text = line.Finish();
    // The text is finished before the lock is taken, so threads wait only for each other's writes.
    std::lock_guard lock(outputLock);
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD written = 0;
    std::size_t offset = 0;
    // WriteFile may take part of the text, so the loop goes on from offset; an error or a
    // zero-byte write ends it.
    while (offset < text.size() &&
           WriteFile(output, text.data() + offset, static_cast<DWORD>(text.size() - offset), &written,
                     nullptr) &&
           written > 0)
        offset += written;
}

std::wstring WideFromUtf8(std::string_view text) {
    if (text.empty()) return {};
    int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    // The explicit length leaves out a terminator, so the first call's count is exactly the
    // string's size.
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
    if (text.empty()) return {};
    int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                     nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length,
                        nullptr, nullptr);
    return narrow;
}
