#pragma once

#include <cstddef>
#include <cstdint>

// Scans over UTF-16 text that a list of thousands of entries pays for at every start. Where the
// processor has SSE2 (every processor the games run on), eight units are looked at in one step.

// The first index from `from` (else `size`) whose unit, masked with `mask`, is `wanted` (a
// 16-bit value).
size_t FindUnit(const wchar_t* units, size_t from, size_t size, uint32_t mask, uint32_t wanted);

// What makes a redirect key unable to match, found in one pass.
struct KeyUnitFlags {
    bool lineEnd = false;   // a '\r' or '\n'
    bool lowerCase = false; // a letter 'a' to 'z'
};
KeyUnitFlags ScanKeyUnits(const wchar_t* units, size_t size);

// The same one unit at a time, for processors without SSE2 (and to check the fast forms against).
size_t FindUnitWithoutSse2(const wchar_t* units, size_t from, size_t size, uint32_t mask, uint32_t wanted);
KeyUnitFlags ScanKeyUnitsWithoutSse2(const wchar_t* units, size_t size);
