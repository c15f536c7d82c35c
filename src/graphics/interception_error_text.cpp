/*
 * Formats numeric error codes as message texts; both public functions take their digits from
 * LowerHex and add prefix and sign themselves.
 */
#include "graphics/interception_error_text.h"

namespace {

std::wstring LowerHex(uint32_t value) {
    std::wstring digits;
    // Testing after the first digit lets 0 yield "0"; 31 yields "f", then "1f".
    do {
        digits.insert(digits.begin(), L"0123456789abcdef"[value % 16]);
        value /= 16;
    } while (value != 0);
    return digits;
}

} // namespace

std::wstring HookAttachFailedText(int32_t result) {
    // Negating as unsigned stays defined for the lowest int32_t, giving 0x80000000; -5 reads
    // "0x-5".
    const uint32_t magnitude =
        result < 0 ? 0u - static_cast<uint32_t>(result) : static_cast<uint32_t>(result);
    return std::wstring(L"Failed to attach the Vantor module: 0x") + (result < 0 ? L"-" : L"") +
           LowerHex(magnitude);
}

std::wstring WindowProcFailedText(uint32_t lastError) {
    return std::wstring(L"Failed to initialize the Vantor module: ") +
           (lastError == 0 ? L"0" : L"0x" + LowerHex(lastError));
}
