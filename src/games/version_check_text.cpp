/*
 * Builds the version-check question, with the running build identified by its entry point in
 * hexadecimal.
 */
#include "games/version_check_text.h"

std::wstring FormatEntryPoint(uint32_t entryPoint) {
    // The loop below yields no digits for zero, which would leave a bare "0x".
    if (entryPoint == 0) return L"0";
    std::wstring digits;
    // Takes the low four bits first and inserts in front: 0x1A0 gives "0", then "a0", then "1a0".
    for (; entryPoint != 0; entryPoint >>= 4)
        digits.insert(digits.begin(), L"0123456789abcdef"[entryPoint & 0xF]);
    return L"0x" + digits;
}

std::wstring ComposeVersionCheckMessage(uint32_t runningEntryPoint, const std::wstring& supportedVersion) {
    return L"The current game version is not supported (" + FormatEntryPoint(runningEntryPoint) +
           L"). \n\nSupported game version: " + supportedVersion +
           L"\n\nWould you like to activate the Vantor anyway?";
}
