/*
 * Searches UTF-16 units for a masked value, or for line ends and lower-case ASCII letters, in
 * blocks of eight where SSE2 is at hand. FindUnit and ScanKeyUnits pick the form by a flag
 * computed once at startup. The SSE2 forms stop at the last whole block and hand the remaining
 * units to the one-at-a-time forms, which also serve alone on other builds and processors.
 */
#include "redirect/unit_scan.h"

#if __SIZEOF_WCHAR_T__ == 2 && (defined(__i386__) || defined(__x86_64__))
#define VANTOR_UNIT_SCAN_SSE2 1
#include <cpuid.h>
#include <emmintrin.h>
#endif

namespace {

bool IsLineEnd(wchar_t c) { return c == L'\r' || c == L'\n'; }
bool IsLowerCase(wchar_t c) { return c >= L'a' && c <= L'z'; }

#ifdef VANTOR_UNIT_SCAN_SSE2

bool HasSse2() {
#ifdef __x86_64__
    return true;
#else
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (edx & bit_SSE2) != 0;
#endif
}

// Set during static initialization; a scan made from an earlier initializer still sees false and
// takes the slower form, with the same result.
const bool hasSse2 = HasSse2();

constexpr size_t STEP = 8; // units in one 16-byte register

// The attribute allows SSE2 instructions in this function alone, so a 32-bit build may run it only
// once `hasSse2` is true. The load accepts an address of any alignment.
__attribute__((target("sse2"))) __m128i Load(const wchar_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

__attribute__((target("sse2"))) size_t FindUnitSse2(const wchar_t* units, size_t from, size_t size,
                                                    uint32_t mask, uint32_t wanted) {
    // The cast keeps the low 16 bits: a mask of 0xFFFFFFFF becomes all ones in each lane.
    const __m128i masks = _mm_set1_epi16(static_cast<short>(mask));
    const __m128i wanteds = _mm_set1_epi16(static_cast<short>(wanted));
    size_t i = from;
    for (; i + STEP <= size; i += STEP) {
        const __m128i found = _mm_cmpeq_epi16(_mm_and_si128(Load(units + i), masks), wanteds);
        // Each unit gives two mask bits, and the lowest set bit belongs to the first match: a
        // match at unit 3 sets bits 6 and 7, and 6 / 2 is 3.
        if (const int bits = _mm_movemask_epi8(found))
            return i + static_cast<size_t>(__builtin_ctz(bits)) / 2;
    }
    return FindUnitWithoutSse2(units, i, size, mask, wanted);
}

__attribute__((target("sse2"))) KeyUnitFlags ScanKeyUnitsSse2(const wchar_t* units, size_t size) {
    const __m128i cr = _mm_set1_epi16(L'\r');
    const __m128i lf = _mm_set1_epi16(L'\n');
    const __m128i a = _mm_set1_epi16(L'a');
    const __m128i letters = _mm_set1_epi16(L'z' - L'a');
    __m128i lineEnds = _mm_setzero_si128();
    __m128i lowers = _mm_setzero_si128();
    size_t i = 0;
    for (; i + STEP <= size; i += STEP) {
        const __m128i block = Load(units + i);
        lineEnds =
            _mm_or_si128(lineEnds, _mm_or_si128(_mm_cmpeq_epi16(block, cr), _mm_cmpeq_epi16(block, lf)));
        // unit - 'a' <= 'z' - 'a', unsigned: the saturated difference is then zero.
        const __m128i beyond = _mm_subs_epu16(_mm_sub_epi16(block, a), letters);
        // For '{' the difference is 26, which leaves 1 after subtracting 25; 'A' wraps around to
        // 0xFFE0 and stays far above zero, so neither counts as lower case.
        lowers = _mm_or_si128(lowers, _mm_cmpeq_epi16(beyond, _mm_setzero_si128()));
    }
    KeyUnitFlags flags = ScanKeyUnitsWithoutSse2(units + i, size - i);
    flags.lineEnd |= _mm_movemask_epi8(lineEnds) != 0;
    flags.lowerCase |= _mm_movemask_epi8(lowers) != 0;
    return flags;
}

#endif

} // namespace

size_t FindUnitWithoutSse2(const wchar_t* units, size_t from, size_t size, uint32_t mask, uint32_t wanted) {
    size_t i = from;
    while (i < size && (static_cast<uint32_t>(units[i]) & mask) != wanted) ++i;
    return i;
}

KeyUnitFlags ScanKeyUnitsWithoutSse2(const wchar_t* units, size_t size) {
    KeyUnitFlags flags;
    for (size_t i = 0; i < size; ++i) {
        flags.lineEnd |= IsLineEnd(units[i]);
        flags.lowerCase |= IsLowerCase(units[i]);
    }
    return flags;
}

size_t FindUnit(const wchar_t* units, size_t from, size_t size, uint32_t mask, uint32_t wanted) {
#ifdef VANTOR_UNIT_SCAN_SSE2
    if (hasSse2) return FindUnitSse2(units, from, size, mask, wanted);
#endif
    return FindUnitWithoutSse2(units, from, size, mask, wanted);
}

KeyUnitFlags ScanKeyUnits(const wchar_t* units, size_t size) {
#ifdef VANTOR_UNIT_SCAN_SSE2
    if (hasSse2) return ScanKeyUnitsSse2(units, size);
#endif
    return ScanKeyUnitsWithoutSse2(units, size);
}
