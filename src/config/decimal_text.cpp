#include "config/decimal_text.h"

namespace {

// Reads the digits at the start of `text` into `magnitude`; false when there is none or
// the value passes `limit`.
bool ReadDigits(std::string_view text, uint64_t limit, uint64_t& magnitude) {
    magnitude = 0;
    size_t count = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        magnitude = magnitude * 10 + static_cast<uint64_t>(c - '0');
        if (magnitude > limit) return false;
        ++count;
    }
    return count > 0;
}

} // namespace

int32_t ParseSignedDecimal(std::string_view text) {
    bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    uint64_t magnitude = 0;
    if (!ReadDigits(text, negative ? 2147483648ULL : 2147483647ULL, magnitude)) return 0;
    return negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude))
                    : static_cast<int32_t>(magnitude);
}

uint32_t ParseUnsignedDecimal(std::string_view text) {
    uint64_t magnitude = 0;
    if (!ReadDigits(text, 4294967295ULL, magnitude)) return 0;
    return static_cast<uint32_t>(magnitude);
}
