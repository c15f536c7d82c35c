/*
 * Converts text to the process code page and tells whether that conversion changes how its bytes
 * read.
 */
#include "support/code_page.h"

#include <windows.h>

std::string InProcessCodePage(const std::wstring& text) {
    BOOL usedDefault = FALSE;
    // WideCharToMultiByte rejects this pointer for UTF-8.
    BOOL* defaultUsed = GetACP() == CP_UTF8 ? nullptr : &usedDefault;
    const int length = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr, 0, nullptr, defaultUsed);
    std::string bytes(static_cast<size_t>(size > 0 ? size : 0), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), length, bytes.data(), size, nullptr, defaultUsed);
    return usedDefault ? std::string() : bytes;
}

bool CodePageMatters(const std::wstring& text) {
    const std::string bytes = InProcessCodePage(text);
    std::wstring byteForByte;
    for (char c : bytes) byteForByte += static_cast<wchar_t>(static_cast<unsigned char>(c));
    // With é, code page 1252 gives E9, the same letter, so false; UTF-8 gives C3 A9, so true.
    return !bytes.empty() && byteForByte != text;
}
