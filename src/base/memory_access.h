#pragma once

#include <windows.h>

#include <cstddef>

// Page protections that allow reading, and those that allow writing.
inline constexpr DWORD READABLE_PROTECTIONS = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY |
                                              PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE |
                                              PAGE_EXECUTE_WRITECOPY;
inline constexpr DWORD WRITABLE_PROTECTIONS =
    PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

// How many of the `wanted` bytes from `address` on are committed with one of `protections`
// (and neither guarded nor inaccessible): that many can be reached without a fault.
size_t AccessibleLength(const void* address, size_t wanted, DWORD protections);

inline bool IsAccessible(const void* address, size_t length, DWORD protections) {
    return AccessibleLength(address, length, protections) == length;
}
