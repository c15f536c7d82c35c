/*
 * Walks the address range one VirtualQuery region at a time and stops at the first region that
 * fails a test.
 */
#include "base/memory_access.h"

#include <algorithm>
#include <cstdint>

size_t AccessibleLength(const void* address, size_t wanted, DWORD protections) {
    size_t accessible = 0;
    auto at = reinterpret_cast<uintptr_t>(address);
    while (accessible < wanted) {
        MEMORY_BASIC_INFORMATION info;
        if (VirtualQuery(reinterpret_cast<const void*>(at), &info, sizeof info) == 0) break;
        if (info.State != MEM_COMMIT || (info.Protect & (PAGE_GUARD | PAGE_NOACCESS)) != 0 ||
            (info.Protect & protections) == 0)
            break;
        const uintptr_t end = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
        if (end <= at) break;
        // Counts from `at`, not from the region's base: starting 0x10 bytes into a 0x1000-byte
        // region adds 0xFF0.
        accessible += end - at;
        at = end;
    }
    return std::min(accessible, wanted);
}
