#include "teleport/position_number.h"

#include <charconv>
#include <cstdint>
#include <system_error>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// 10^0 to 10^9: each an exact float.
constexpr double POWERS_OF_TEN[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// A plain decimal ("-812.5", "300", ".25") of at most nine digits and no exponent, as lists hold
// by the thousand, in one tight pass. False, with `offset` unchanged, for anything else.
bool ReadPlainDecimal(std::string_view text, size_t& offset, float& value) {
    const size_t n = text.size();
    size_t i = SkipTextSpace(text, offset);
    const bool negative = i < n && text[i] == '-';
    if (i < n && (text[i] == '-' || text[i] == '+')) ++i;
    uint32_t digits = 0; // wraps past nine digits, which are not taken here
    size_t count = 0;
    for (; i < n && IsDigit(text[i]); ++i, ++count)
        digits = digits * 10 + static_cast<uint32_t>(text[i] - '0');
    size_t fractionDigits = 0;
    if (i < n && text[i] == '.') {
        for (++i; i < n && IsDigit(text[i]); ++i, ++fractionDigits)
            digits = digits * 10 + static_cast<uint32_t>(text[i] - '0');
    }
    count += fractionDigits;
    if (count == 0 || count > 9 || digits > (1u << 24) || (i < n && (text[i] == 'e' || text[i] == 'E')))
        return false;
    // The digits (at most 2^24) and 10^fractionDigits are then both exact floats, and one
    // quotient of floats, rounded to double (or the x87's wider format) and then to float, is
    // rounded correctly.
    const double exact = static_cast<double>(digits);
    const float read = static_cast<float>(fractionDigits ? exact / POWERS_OF_TEN[fractionDigits] : exact);
    value = negative ? -read : read;
    offset = i;
    return true;
}

} // namespace

std::string FormatPositionNumber(float value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

bool ReadPositionNumber(std::string_view text, size_t& offset, float& value) {
    if (ReadPlainDecimal(text, offset, value)) return true;
    size_t i = SkipTextSpace(text, offset);
    const size_t n = text.size();

    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const size_t mantissaStart = i;
    // Decimal exponent of the first non-zero digit, to tell underflow from overflow.
    long long leadingPower = 0;
    bool nonZero = false;
    size_t integerDigits = 0;
    while (i < n && IsDigit(text[i])) {
        if (text[i] != '0') nonZero = true;
        if (nonZero) ++leadingPower;
        ++integerDigits;
        ++i;
    }
    if (nonZero) --leadingPower;
    size_t fractionDigits = 0;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && IsDigit(text[i])) {
            ++fractionDigits;
            if (!nonZero && text[i] != '0') {
                nonZero = true;
                leadingPower = -static_cast<long long>(fractionDigits);
            }
            ++i;
        }
    }
    if (integerDigits + fractionDigits == 0) {
        offset = i;
        return false;
    }
    long long exponent = 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        // As a stream does: once the exponent mark is taken, digits must follow.
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            negativeExponent = text[i] == '-';
            ++i;
        }
        size_t exponentDigits = 0;
        while (i < n && IsDigit(text[i])) {
            if (exponent < 100000000) exponent = exponent * 10 + (text[i] - '0');
            ++exponentDigits;
            ++i;
        }
        if (exponentDigits == 0) {
            offset = i;
            return false;
        }
        if (negativeExponent) exponent = -exponent;
    }
    offset = i;

    const char* first = text.data() + mantissaStart;
    const char* last = text.data() + i;
    float result = 0.0f;
    const auto converted = std::from_chars(first, last, result, std::chars_format::general);
    if (converted.ec == std::errc::result_out_of_range) {
        if (!nonZero || leadingPower + exponent >= 0) return false;
        result = 0.0f;
    } else if (converted.ec != std::errc() || converted.ptr != last) {
        return false;
    }
    value = negative ? -result : result;
    return true;
}

bool ReadHexadecimalAngle(std::string_view text, size_t& offset, uint16_t& value) {
    size_t i = SkipTextSpace(text, offset);
    const size_t n = text.size();
    if (i < n && text[i] == '+') ++i;
    // "0x" is a prefix only when a hexadecimal digit follows; otherwise the '0' is the number.
    if (i + 2 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        HexDigitValue(text[i + 2]) >= 0) {
        i += 2;
    }
    uint32_t result = 0;
    size_t digits = 0;
    bool tooLarge = false;
    for (; i < n && HexDigitValue(text[i]) >= 0; ++i, ++digits) {
        result = result * 16 + static_cast<uint32_t>(HexDigitValue(text[i]));
        if (result > 0xFFFF) {
            tooLarge = true;
            result = 0xFFFF;
        }
    }
    offset = i;
    if (digits == 0 || tooLarge) return false;
    value = static_cast<uint16_t>(result);
    return true;
}
