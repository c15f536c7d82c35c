/*
 * Finds changes in the game's data region by comparing it with a private copy. CompareRange splits
 * a range into blocks of equal page protection and passes the readable ones to CompareReadable,
 * which reports the differing runs and updates the copy. For a store by the game the order is
 * CompareRange, the store, then Record, because Record copies what memory holds at that moment.
 */
#include "region_watch.h"

#include "event_output.h"

#include "support/game_memory.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace {

// Bytes shown for one run, and runs reported by one comparison.
constexpr std::size_t SHOWN_BYTES = 32;
constexpr int MAX_RUNS = 64;

const std::uint8_t* Bytes(std::uint32_t address) {
    return reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(address));
}

std::string HexBytes(const std::uint8_t* bytes, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // Long runs are cut to 32 bytes, or 64 digits; the report's size field still gives the full
    // length.
    for (std::size_t i = 0; i < std::min(size, SHOWN_BYTES); ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

bool Readable(const MEMORY_BASIC_INFORMATION& block) {
    // Reading a guard page would raise an exception and remove its guard.
    if (block.State != MEM_COMMIT || (block.Protect & PAGE_GUARD)) return false;
    // The low byte holds the access kind; the mask drops modifiers such as PAGE_NOCACHE.
    switch (block.Protect & 0xFF) {
    case PAGE_READONLY:
    case PAGE_READWRITE:
    case PAGE_WRITECOPY:
    case PAGE_EXECUTE_READ:
    case PAGE_EXECUTE_READWRITE:
    case PAGE_EXECUTE_WRITECOPY:
        return true;
    default:
        return false;
    }
}

} // namespace

// The copy is read straight from memory, so the whole region must be readable at this point.
RegionWatch::RegionWatch()
    : begin_(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(gameMemoryStart))),
      copy_(gameMemoryStart, gameMemoryEnd) {}

// The bytes must lie inside the region; the offset into the copy is simply address - begin_.
void RegionWatch::Record(std::uint32_t address, std::size_t size) {
    std::memcpy(copy_.data() + (address - begin_), Bytes(address), size);
}

void RegionWatch::Compare(const char* when) { CompareRange(Begin(), copy_.size(), when); }

void RegionWatch::CompareRange(std::uint32_t address, std::size_t size, const char* when) {
    // Only the pages that can be read: a module that left a page without access must not
    // crash the game's watch, it shows as such.
    int runs = 0;
    std::uint32_t at = address;
    const std::uint32_t end = address + static_cast<std::uint32_t>(size);
    while (at < end) {
        MEMORY_BASIC_INFORMATION block = {};
        if (!VirtualQuery(Bytes(at), &block, sizeof block)) break;
        const auto blockEnd = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(block.BaseAddress) +
                                                         block.RegionSize);
        // A block can reach past the requested range, so the part is cut at its end.
        const std::uint32_t to = std::min(end, blockEnd);
        if (Readable(block)) {
            CompareReadable(at, to, when, runs);
        } else {
            // The copy keeps its old bytes for this part, so changes made there show up once the
            // pages can be read again.
            Report(JsonLine("memory_unreadable")
                       .Text("when", when)
                       .Number("frame", frame_)
                       .Hex("address", at)
                       .Number("size", to - at)
                       .Hex("protection", block.Protect));
        }
        at = to;
    }
    // The count goes on past the limit: 70 runs give 64 lines and a remainder of 6.
    if (runs > MAX_RUNS)
        Report(JsonLine("memory_writes_not_shown")
                   .Text("when", when)
                   .Number("frame", frame_)
                   .Number("runs", runs - MAX_RUNS));
}

void RegionWatch::CompareReadable(std::uint32_t from, std::uint32_t to, const char* when, int& runs) {
    const std::uint8_t* live = Bytes(from);
    std::uint8_t* kept = copy_.data() + (from - begin_);
    const std::size_t size = to - from;
    std::size_t i = 0;
    while (i < size) {
        // Skip equal stretches a block at a time: most of the region never changes.
        constexpr std::size_t BLOCK = 4096;
        // Ends at the next multiple of 4096 counted from the start of this part: i = 5000 gives
        // 8192.
        std::size_t blockEnd = std::min(size, (i / BLOCK + 1) * BLOCK);
        if (std::memcmp(live + i, kept + i, blockEnd - i) == 0) {
            i = blockEnd;
            continue;
        }
        while (i < size && live[i] == kept[i]) ++i;
        // One equal byte ends a run: 00 00 00 turned into 01 00 01 is reported as two runs.
        std::size_t runEnd = i;
        while (runEnd < size && live[runEnd] != kept[runEnd]) ++runEnd;
        if (++runs <= MAX_RUNS) {
            Report(JsonLine("memory_write")
                       .Text("when", when)
                       .Number("frame", frame_)
                       .Hex("address", from + static_cast<std::uint32_t>(i))
                       .Number("size", static_cast<long long>(runEnd - i))
                       .Text("before", HexBytes(kept + i, runEnd - i))
                       .Text("after", HexBytes(live + i, runEnd - i)));
        }
        // Done for runs beyond the limit too, so a later comparison does not bring them up again.
        std::memcpy(kept + i, live + i, runEnd - i);
        i = runEnd;
    }
}
