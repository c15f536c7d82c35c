// Transactions that move the first instructions of a function into a trampoline and overwrite
// them with a jump to a replacement.

#include "hooking/hook_engine.h"

#include "base/memory_access.h"
#include "hooking/instruction_relocator.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr uint8_t JMP_NEAR = 0xE9;
constexpr uint8_t BREAKPOINT = 0xCC;
// One opcode byte and a 32-bit displacement. At least this many bytes of a target must be
// displaced.
constexpr int JUMP_LENGTH = 5;
// Holds the relocated instructions and the 5-byte jump back, which leaves at most 25 bytes for the
// instructions.
constexpr int CODE_SIZE = 30;
constexpr int SAVED_SIZE = 22;
constexpr int BOUNDARY_COUNT = 8;

// Equals the Windows allocation granularity, so every region starts on a multiple of it and
// rounding a slot's address down finds its header.
constexpr uintptr_t REGION_SIZE = 0x10000;
constexpr uint32_t REGION_SIGNATURE = 0x52727464;
constexpr int FIRST_FREE_SLOT = 3;
// 910 slots of 72 bytes take 65520 of the region's 65536 bytes; one more would not fit.
constexpr int LAST_SLOT = 909;
// AllocateRegion places nothing from this address up to and including SYSTEM_AREA_HIGH; it crosses
// the range in steps of SYSTEM_AREA_STEP.
constexpr uintptr_t SYSTEM_AREA_LOW = 0x70000000;
constexpr uintptr_t SYSTEM_AREA_HIGH = 0x80000000;
constexpr uintptr_t SYSTEM_AREA_STEP = 0x08000000;

// One slot of a region: the relocated instructions with the jump back, and what a detach needs.
struct Trampoline {
    // Must stay the first member: the address of the code is also the address of the slot, which
    // is how FindTrampoline gets from a hooked pointer back to its record.
    uint8_t code[CODE_SIZE];
    uint8_t codeLength;
    uint8_t codeBreak;
    uint8_t savedBytes[SAVED_SIZE];
    uint8_t savedLength;
    uint8_t savedBreak;
    // Low 3 bits: offset in the target; high 5 bits: offset in code, after each moved instruction.
    uint8_t boundaries[BOUNDARY_COUNT];
    // Target plus saved length; in a free slot, the next free slot.
    uintptr_t resumeAddress;
    // The replacement's address after SkipJumps. DetachHook compares it to make sure the caller
    // names the hook that is really there.
    uintptr_t replacement;
};
// The size follows from 4-byte pointers: 64 bytes of code, lengths and saved data, then two
// addresses. LAST_SLOT and the index arithmetic depend on it.
static_assert(sizeof(Trampoline) == 72, "the slot layout is fixed");
// Relocation writes an instruction of at most MAX_RELOCATED_LENGTH bytes while fewer than
// JUMP_LENGTH target bytes are covered; it stays inside the slot even when it overruns code.
static_assert(4 * (2 + 4) + MAX_RELOCATED_LENGTH <= static_cast<int>(sizeof(Trampoline)));

// Slot 0 of every region.
struct RegionHeader {
    uint32_t signature;
    RegionHeader* next;
    // Head of a list threaded through resumeAddress of the free slots; null when the region is
    // full.
    Trampoline* freeList;
};
static_assert(sizeof(RegionHeader) <= sizeof(Trampoline));

// A request recorded by AttachHook or DetachHook. The target's pages are already writable by then,
// so the old protection is kept here for commit or abort to put back.
struct PendingOperation {
    bool remove;
    void** pointerVariable;
    uint8_t* target;
    Trampoline* trampoline;
    DWORD previousProtection;
};

struct TransactionState {
    // 0 means that no transaction is open. The other members are changed only by the thread whose
    // id is stored here.
    std::atomic<DWORD> ownerThread{0};
    // The first failure sticks: later requests return it without doing anything, and the commit
    // turns into an abort.
    LONG pendingError = NO_ERROR;
    std::vector<PendingOperation> operations; // oldest first; applied newest first
    // Suspended threads. The handles stay the caller's: they are resumed here but not closed.
    std::vector<HANDLE> threads;
    RegionHeader* regions = nullptr;
    RegionHeader* currentRegion = nullptr;
};

TransactionState state;

bool OwnsTransaction() { return state.ownerThread.load() == GetCurrentThreadId(); }

uintptr_t Address(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }
uintptr_t RoundDown(uintptr_t value) { return value & ~(REGION_SIZE - 1); }
// 0x12345 becomes 0x20000 and 0x10000 stays. Near the top of the address space the sum wraps to 0,
// which the upward search in AllocateRegion checks for.
uintptr_t RoundUp(uintptr_t value) { return RoundDown(value + REGION_SIZE - 1); }

// --- Guarded reads -------------------------------------------------------------------------

bool IsReadable(const void* address, size_t length) {
    return IsAccessible(address, length, READABLE_PROTECTIONS);
}

template <typename Integer>
Integer Read(const void* at) {
    // Copying bytes allows any alignment. Readability is not checked here, so callers test the
    // range first.
    Integer value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// --- Where code really starts ---------------------------------------------------------------

// Whether `slot` lies in the import address table of the image that holds `code`.
bool IsImportSlot(const uint8_t* code, uintptr_t slot) {
    MEMORY_BASIC_INFORMATION info;
    // For a loaded module, the allocation base is the address of its headers.
    if (VirtualQuery(code, &info, sizeof info) == 0 || info.AllocationBase == nullptr) return false;
    const auto* base = static_cast<const uint8_t*>(info.AllocationBase);
    if (!IsReadable(base, 0x40) || base[0] != 'M' || base[1] != 'Z') return false;
    const auto* headers = base + Read<uint32_t>(base + 0x3C);
    // The header offset comes from the image itself, so a sum that wraps or leads to unreadable
    // memory is rejected.
    if (Address(headers) < Address(base) || !IsReadable(headers, sizeof(IMAGE_NT_HEADERS32))) return false;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(headers);
    if (nt->Signature != IMAGE_NT_SIGNATURE) return false;
    const IMAGE_DATA_DIRECTORY& table = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IAT];
    const uintptr_t begin = Address(base) + table.VirtualAddress;
    // The end is exclusive, so an image with an empty import address table matches no slot.
    return slot >= begin && slot < begin + table.Size;
}

// The address stored in the import slot that `code` jumps through (FF 25 slot), or null.
const uint8_t* ImportJumpDestination(const uint8_t* code) {
    // In 32-bit code, FF 25 is followed by the absolute address of the variable that holds the
    // destination. A jump through a variable outside the import table is not followed.
    if (!IsReadable(code, 6) || code[0] != 0xFF || code[1] != 0x25) return nullptr;
    const uintptr_t slot = Read<uint32_t>(code + 2);
    if (!IsImportSlot(code, slot) || !IsReadable(reinterpret_cast<const void*>(slot), 4)) return nullptr;
    return reinterpret_cast<const uint8_t*>(Read<uintptr_t>(reinterpret_cast<const void*>(slot)));
}

// Follows an import jump and a short jump (with the jump it leads to), so that the hook goes
// where execution really starts.
const uint8_t* SkipJumps(const uint8_t* code) {
    // The import jump is resolved first, because the code it leads to may itself begin with a
    // short jump.
    if (const uint8_t* imported = ImportJumpDestination(code)) code = imported;
    if (IsReadable(code, 2) && code[0] == 0xEB) {
        // The displacement is signed and counts from the end of the 2-byte jump: EB 05 at 0x1000
        // leads to 0x1007, and EB F9 leads to 0x0FFB.
        const uint8_t* destination = code + 2 + static_cast<int8_t>(code[1]);
        if (const uint8_t* imported = ImportJumpDestination(destination)) return imported;
        if (IsReadable(destination, 5) && destination[0] == JMP_NEAR) {
            return destination + JUMP_LENGTH + Read<int32_t>(destination + 1);
        }
        return destination;
    }
    // A near jump at the very start is not followed. It is moved like any other instruction, and
    // FindJumpBounds allows for its destination.
    return code;
}

// Whether execution cannot fall through past this instruction.
bool EndsFunction(const uint8_t* code) {
    // Reads no more than what is accessible. When too few bytes are left to tell, the answer is
    // false and the caller goes on to the next instruction.
    const size_t readable = AccessibleLength(code, 3, READABLE_PROTECTIONS);
    if (readable < 1) return false;
    switch (code[0]) {
    case 0xEB:
    case 0xE9:
    case 0xE0:
    case 0xC2:
    case 0xC3:
    case 0xCC:
        return true;
    default:
        break;
    }
    if (readable < 2) return false;
    if (code[0] == 0xF3 && code[1] == 0xC3) return true;
    if (code[0] == 0xFF && code[1] == 0x25) return true;
    // A segment prefix in front of FF 25 does not change that it is an unconditional jump.
    const bool segment = code[0] == 0x26 || code[0] == 0x2E || code[0] == 0x36 || code[0] == 0x3E ||
                         code[0] == 0x64 || code[0] == 0x65;
    return segment && readable >= 3 && code[1] == 0xFF && code[2] == 0x25;
}

// Length of a padding instruction at `code`, or 0.
size_t FillerLength(const uint8_t* code) {
    // Each row holds its length and then the bytes. No row is the beginning of another, so the
    // order of the rows does not affect the result.
    static constexpr uint8_t FILLERS[][12] = {
        {1, 0x90},
        {2, 0x66, 0x90},
        {3, 0x0F, 0x1F, 0x00},
        {4, 0x0F, 0x1F, 0x40, 0x00},
        {5, 0x0F, 0x1F, 0x44, 0x00, 0x00},
        {6, 0x66, 0x0F, 0x1F, 0x44, 0x00, 0x00},
        {7, 0x0F, 0x1F, 0x80, 0x00, 0x00, 0x00, 0x00},
        {8, 0x0F, 0x1F, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00},
        {9, 0x66, 0x0F, 0x1F, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00},
        {10, 0x66, 0x66, 0x0F, 0x1F, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00},
        {11, 0x66, 0x66, 0x66, 0x0F, 0x1F, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00},
        {1, 0xCC},
    };
    const size_t readable = AccessibleLength(code, 11, READABLE_PROTECTIONS);
    for (const auto& filler : FILLERS) {
        const size_t length = filler[0];
        if (length <= readable && std::memcmp(code, filler + 1, length) == 0) return length;
    }
    return 0;
}

// --- Trampoline regions --------------------------------------------------------------------

Trampoline* SlotAt(RegionHeader* region, int index) { return reinterpret_cast<Trampoline*>(region) + index; }

struct JumpBounds {
    uintptr_t low;
    uintptr_t high;
};

// The reach is 2 GB less 512 KB, so that a jump from anywhere within a slot still fits a signed
// 32-bit displacement. For 0x00401000 the bounds are 0x00080000 and 0x80381000; near either end of
// the address space they are clamped instead of wrapping.
uintptr_t LowBound(uintptr_t address) { return address > 0x7FF80000 ? address - 0x7FF80000 : 0x80000; }
uintptr_t HighBound(uintptr_t address) { return address < 0x80000000 ? address + 0x7FF80000 : 0xFFF80000; }

// Where a trampoline must lie so that a 32-bit relative jump reaches it from the target, and
// reaches the destination of a near jump the target starts with.
JumpBounds FindJumpBounds(const uint8_t* target) {
    const uintptr_t address = Address(target);
    JumpBounds bounds{LowBound(address), HighBound(address)};
    if (IsReadable(target, 5) && target[0] == JMP_NEAR) {
        // The moved jump must still reach this address. A destination below the target lowers the
        // upper bound, and one above it raises the lower bound, so both distances stay in range.
        const uintptr_t destination = address + JUMP_LENGTH + Read<int32_t>(target + 1);
        if (destination < address) {
            bounds.high = HighBound(destination);
        } else {
            bounds.low = LowBound(destination);
        }
    }
    return bounds;
}

void* TryAllocateAt(uintptr_t candidate, const MEMORY_BASIC_INFORMATION& info) {
    // Another thread may take the block between the query and the allocation. VirtualAlloc then
    // gives null and the search moves on.
    if (info.State != MEM_FREE || info.RegionSize < REGION_SIZE) return nullptr;
    return VirtualAlloc(reinterpret_cast<void*>(candidate), REGION_SIZE, MEM_RESERVE | MEM_COMMIT,
                        PAGE_EXECUTE_READWRITE);
}

// A 64 KB block as close to `base` as can be had within [low, high], searching down first.
void* AllocateRegion(uintptr_t base, uintptr_t low, uintptr_t high) {
    MEMORY_BASIC_INFORMATION info;
    // The test on base rejects the wrapped start value that a base below 64 KB would give.
    for (uintptr_t candidate = base - REGION_SIZE; base >= REGION_SIZE && candidate > low;) {
        if (candidate >= SYSTEM_AREA_LOW && candidate <= SYSTEM_AREA_HIGH) {
            if (candidate < SYSTEM_AREA_STEP) break;
            // Moves down 128 MB at a time until below the area: 0x75000000 goes on to 0x6D000000.
            candidate -= SYSTEM_AREA_STEP;
            continue;
        }
        if (VirtualQuery(reinterpret_cast<void*>(candidate), &info, sizeof info) == 0) break;
        if (info.State == MEM_FREE && info.RegionSize >= REGION_SIZE) {
            if (void* region = TryAllocateAt(candidate, info)) return region;
            if (candidate < REGION_SIZE) break;
            candidate -= REGION_SIZE;
            continue;
        }
        // Free blocks report no allocation base: step below the block itself.
        const uintptr_t start =
            RoundDown(Address(info.State == MEM_FREE ? info.BaseAddress : info.AllocationBase));
        // Stops before the subtraction would wrap to the top of the address space.
        if (start < REGION_SIZE) break;
        candidate = start - REGION_SIZE;
    }
    // The comparison with the rounded base ends the search once the candidate wraps past the top
    // of the address space.
    for (uintptr_t candidate = RoundUp(base); candidate < high && candidate >= RoundDown(base);) {
        if (candidate >= SYSTEM_AREA_LOW && candidate <= SYSTEM_AREA_HIGH) {
            candidate += SYSTEM_AREA_STEP;
            continue;
        }
        if (VirtualQuery(reinterpret_cast<void*>(candidate), &info, sizeof info) == 0) break;
        if (info.State == MEM_FREE && info.RegionSize >= REGION_SIZE) {
            if (void* region = TryAllocateAt(candidate, info)) return region;
            candidate += REGION_SIZE;
            continue;
        }
        const uintptr_t end = RoundUp(Address(info.BaseAddress) + info.RegionSize);
        // The rounded end of the last block can wrap to 0; without this test the search would
        // start again from the bottom.
        if (end <= candidate) break;
        candidate = end;
    }
    return nullptr;
}

// Expects fresh, zeroed memory from VirtualAlloc: slots 1 and 2 are never handed out, and their
// zero resume address reads as free in RegionIsEmpty.
RegionHeader* CreateRegion(void* memory) {
    auto* region = static_cast<RegionHeader*>(memory);
    region->signature = REGION_SIGNATURE;
    region->freeList = nullptr;
    // Lowest address first: push from the top down.
    for (int index = LAST_SLOT; index >= FIRST_FREE_SLOT; --index) {
        Trampoline* slot = SlotAt(region, index);
        slot->resumeAddress = Address(region->freeList);
        region->freeList = slot;
    }
    region->next = state.regions;
    state.regions = region;
    state.currentRegion = region;
    return region;
}

// Looks only at the head of the free list, because that is the slot AllocateTrampoline would take.
bool FirstFreeSlotWithin(const RegionHeader* region, const JumpBounds& bounds) {
    const uintptr_t slot = Address(region->freeList);
    return region->freeList != nullptr && slot >= bounds.low && slot <= bounds.high;
}

Trampoline* AllocateTrampoline(const uint8_t* target) {
    const JumpBounds bounds = FindJumpBounds(target);
    if (state.currentRegion == nullptr) state.currentRegion = state.regions;
    RegionHeader* region = state.currentRegion;
    // The region used last is tried first, then the whole list, and only then is new memory
    // allocated. A free slot out of reach of this target is no use, since the jumps could not span
    // the distance.
    if (region == nullptr || !FirstFreeSlotWithin(region, bounds)) {
        region = state.regions;
        while (region != nullptr && !FirstFreeSlotWithin(region, bounds)) region = region->next;
    }
    if (region == nullptr) {
        void* memory = AllocateRegion(RoundDown(Address(target)), bounds.low, bounds.high);
        if (memory == nullptr) return nullptr;
        region = CreateRegion(memory);
    }
    Trampoline* slot = region->freeList;
    // The search bounds the start of the region, not its first free slot, so a new region at the
    // edge can still be out of reach. It stays listed for other targets.
    if (slot == nullptr || Address(slot) < bounds.low || Address(slot) > bounds.high) return nullptr;
    // In a free slot this field is the link, so it must be read before the fill below overwrites
    // it.
    region->freeList = reinterpret_cast<Trampoline*>(slot->resumeAddress);
    // Filled with breakpoints, so that bytes nobody writes afterwards trap when executed.
    std::memset(slot, BREAKPOINT, sizeof *slot);
    return slot;
}

void FreeTrampoline(Trampoline* slot) {
    auto* region = reinterpret_cast<RegionHeader*>(RoundDown(Address(slot)));
    // Zeroing also sets savedLength to 0, by which DetachHook recognises a slot that holds no
    // hook.
    std::memset(slot, 0, sizeof *slot);
    slot->resumeAddress = Address(region->freeList);
    region->freeList = slot;
}

// The slot of a region of this engine that `code` is the start of, or null.
Trampoline* FindTrampoline(const void* code) {
    for (RegionHeader* region = state.regions; region != nullptr; region = region->next) {
        // The subtraction wraps for an address below the region, so the next line compares the
        // addresses as well.
        const uintptr_t offset = Address(code) - Address(region);
        if (Address(code) < Address(region) || offset >= REGION_SIZE) continue;
        // Only the exact start of a slot counts: offset 216 is slot 3, while 220 is inside it and
        // gives null.
        if (offset % sizeof(Trampoline) != 0) return nullptr;
        const uintptr_t index = offset / sizeof(Trampoline);
        return index >= FIRST_FREE_SLOT && index <= LAST_SLOT ? SlotAt(region, static_cast<int>(index))
                                                              : nullptr;
    }
    return nullptr;
}

bool RegionIsEmpty(RegionHeader* region) {
    const uintptr_t begin = Address(region), end = begin + REGION_SIZE;
    for (int index = 1; index <= LAST_SLOT; ++index) {
        const uintptr_t resume = SlotAt(region, index)->resumeAddress;
        // A free slot holds 0 or a link to another slot of this region, so a resume address
        // outside the region marks a slot in use.
        if (resume != 0 && (resume < begin || resume >= end)) return false;
    }
    return true;
}

void ReleaseEmptyRegions() {
    // Walks the links rather than the regions, so removing the first region needs no special case.
    RegionHeader** link = &state.regions;
    while (RegionHeader* region = *link) {
        if (region->signature == REGION_SIGNATURE && RegionIsEmpty(region)) {
            *link = region->next;
            VirtualFree(region, 0, MEM_RELEASE);
            // The region remembered for the next allocation may be the one just released, so it is
            // forgotten.
            state.currentRegion = nullptr;
        } else {
            link = &region->next;
        }
    }
}

// Between transactions the regions are executable but not writable, so this must succeed before a
// slot or a free list is changed.
LONG MakeRegionsWritable() {
    for (RegionHeader* region = state.regions; region != nullptr; region = region->next) {
        DWORD previous;
        if (!VirtualProtect(region, REGION_SIZE, PAGE_EXECUTE_READWRITE, &previous)) {
            return static_cast<LONG>(GetLastError());
        }
    }
    return NO_ERROR;
}

// Covers regions created during this transaction too. The flush makes the processor fetch the new
// trampoline code instead of stale instructions.
void MakeRegionsExecutable() {
    for (RegionHeader* region = state.regions; region != nullptr; region = region->next) {
        DWORD previous;
        VirtualProtect(region, REGION_SIZE, PAGE_EXECUTE_READ, &previous);
        FlushInstructionCache(GetCurrentProcess(), region, REGION_SIZE);
    }
}

// --- Thread fix-ups --------------------------------------------------------------------------

// The boundaries keep target offsets modulo 8, so a boundary 8 bytes into the target looks like
// its entry: the entry and the jump back are mapped before the boundaries are searched.
uint32_t TargetOffsetToTrampoline(const Trampoline& trampoline, uint32_t offset) {
    if (offset == 0) return 0;
    for (uint8_t boundary : trampoline.boundaries) {
        // If the first instruction grew from 2 bytes to 5, its boundary is 2 | 5 << 3 = 42. Target
        // offset 2 matches the low bits and gives code offset 5.
        if ((boundary & 7) == (offset & 7)) return boundary >> 3;
    }
    return 0;
}

uint32_t TrampolineOffsetToTarget(const Trampoline& trampoline, uint32_t offset) {
    if (offset == 0) return 0;
    // codeLength is the offset of the jump back, so a thread about to take it continues right
    // behind the restored bytes.
    if (offset == trampoline.codeLength) return trampoline.savedLength;
    for (uint8_t boundary : trampoline.boundaries) {
        // The reverse lookup: for boundary 42, code offset 5 gives target offset 2. Five bits are
        // enough because codeLength is at most 25.
        if ((boundary >> 3) == (offset & 31)) return boundary & 7;
    }
    return 0;
}

// Moves a held thread that stands inside rewritten code to the equivalent place.
void FixUpThread(HANDLE thread) {
    // Must run while the slots are still filled in, since the boundaries and lengths are read from
    // them. The thread has to be suspended already, or its instruction pointer could move on.
    CONTEXT context{};
    context.ContextFlags = CONTEXT_CONTROL;
    if (!GetThreadContext(thread, &context)) return;
    for (const PendingOperation& operation : state.operations) {
        const Trampoline& trampoline = *operation.trampoline;
        // Read anew for each operation, so a thread moved by one request can be moved again by a
        // later one.
        const uintptr_t ip = context.Eip;
        uintptr_t moved = 0;
        if (operation.remove) {
            // Up to and including the jump back, which leads to the resume address.
            const uintptr_t code = Address(trampoline.code);
            if (ip >= code && ip <= code + trampoline.codeLength) {
                moved = Address(operation.target) +
                        TrampolineOffsetToTarget(trampoline, static_cast<uint32_t>(ip - code));
            }
        } else {
            const uintptr_t target = Address(operation.target);
            // The end is exclusive: the byte at savedLength was not overwritten, so a thread
            // standing there can simply go on.
            if (ip >= target && ip < target + trampoline.savedLength) {
                moved = Address(trampoline.code) +
                        TargetOffsetToTrampoline(trampoline, static_cast<uint32_t>(ip - target));
            }
        }
        if (moved != 0) {
            context.Eip = static_cast<DWORD>(moved);
            SetThreadContext(thread, &context);
        }
    }
}

void ResumeThreads() {
    // One resume for each successful suspension. A thread that something else had also suspended
    // stays suspended.
    for (HANDLE thread : state.threads) ResumeThread(thread);
    state.threads.clear();
}

void CloseTransaction() {
    state.operations.clear();
    state.pendingError = NO_ERROR;
    // The owner is cleared last. Once it is 0 another thread may begin a transaction, and it must
    // not find leftovers of this one.
    state.ownerThread.store(0);
}

LONG Fail(LONG error) {
    state.pendingError = error;
    return error;
}

void WriteJump(uint8_t* at, uintptr_t destination) {
    at[0] = JMP_NEAR;
    // The displacement counts from the end of the jump: from 0x1000 to 0x2000 it is 0xFFB.
    // Unsigned wrap-around gives the right bits for a backward jump.
    const auto displacement = static_cast<uint32_t>(destination - (Address(at) + JUMP_LENGTH));
    std::memcpy(at + 1, &displacement, sizeof displacement);
}

// Moves the instructions that the jump displaces into the trampoline.
LONG BuildTrampoline(Trampoline& trampoline, const uint8_t* target, const uint8_t* replacement) {
    // AllocateTrampoline filled the slot with breakpoints, which would otherwise read as
    // boundaries.
    std::memset(trampoline.boundaries, 0, sizeof trampoline.boundaries);
    uint8_t* destination = trampoline.code;
    const uint8_t* source = target;
    size_t covered = 0;
    // Whole instructions are moved until the jump fits. For 8B FF, 55, 8B EC the covered length
    // goes 2, 3, 5, and execution resumes at target + 5. Nothing is written to the target here.
    for (int moved = 0; covered < JUMP_LENGTH && moved < BOUNDARY_COUNT;) {
        // Near unreadable memory the decoder stops at the last readable byte: an instruction
        // that runs past it cannot be moved, one that ends before it can.
        const size_t readable = AccessibleLength(source, MAX_INSTRUCTION_LENGTH, READABLE_PROTECTIONS);
        const RelocationResult result = RelocateInstruction(destination, source, readable);
        if (result.nextSource == nullptr) {
            SetLastError(ERROR_INVALID_DATA);
            return ERROR_INVALID_DATA;
        }
        if (result.beyondReadable) return ERROR_NOACCESS;
        // A branch whose 8- or 16-bit displacement no longer reaches would land elsewhere.
        if (result.displacementOverflow) return ERROR_INVALID_BLOCK;
        const size_t length = static_cast<size_t>(result.nextSource - source);
        // An instruction may take more room after relocation, so the two positions advance by
        // different amounts and both are recorded as a boundary.
        destination += static_cast<ptrdiff_t>(length) + result.growth;
        covered += length;
        trampoline.boundaries[moved++] = static_cast<uint8_t>(
            (covered & 7) | (static_cast<size_t>(destination - trampoline.code) & 31) << 3);
        const bool ends = EndsFunction(source);
        source = result.nextSource;
        // What follows the end of a function is not its code, so it is not moved; only known
        // padding may still be claimed below.
        if (ends) break;
    }
    // Makes a very short function hookable: C3 followed by four CC bytes covers 1 and then 5. The
    // padding is saved and overwritten, but not copied into the trampoline, since execution does
    // not reach it.
    while (covered < JUMP_LENGTH) {
        const size_t filler = FillerLength(source);
        if (filler == 0) break;
        covered += filler;
        source += filler;
    }
    // The bytes behind the function belong to something else, so there is no room for the jump.
    if (covered < JUMP_LENGTH) return ERROR_INVALID_BLOCK;
    const ptrdiff_t relocated = destination - trampoline.code;
    // The jump back must still fit behind the moved code, and all displaced bytes must fit in
    // savedBytes.
    if (relocated > CODE_SIZE - JUMP_LENGTH || covered > SAVED_SIZE) return ERROR_INVALID_HANDLE;

    trampoline.codeLength = static_cast<uint8_t>(relocated);
    trampoline.codeBreak = BREAKPOINT;
    // These are the bytes that detaching writes back. They are taken from the target before the
    // commit overwrites it.
    std::memcpy(trampoline.savedBytes, target, covered);
    trampoline.savedLength = static_cast<uint8_t>(covered);
    trampoline.savedBreak = BREAKPOINT;
    trampoline.resumeAddress = Address(target) + covered;
    trampoline.replacement = Address(replacement);
    // Written in place, because the displacement depends on where the slot lies.
    WriteJump(trampoline.code + relocated, trampoline.resumeAddress);
    std::memset(trampoline.code + relocated + JUMP_LENGTH, BREAKPOINT, CODE_SIZE - relocated - JUMP_LENGTH);
    return NO_ERROR;
}

} // namespace

LONG BeginHookTransaction() {
    DWORD expected = 0;
    // Only one transaction can be open in the process. A second begin is refused even on the same
    // thread.
    if (!state.ownerThread.compare_exchange_strong(expected, GetCurrentThreadId())) {
        return ERROR_INVALID_OPERATION;
    }
    state.pendingError = NO_ERROR;
    state.operations.clear();
    state.threads.clear();
    // On failure the transaction stays open with the error pending, so the caller must still
    // commit or abort to let go of it.
    if (const LONG error = MakeRegionsWritable(); error != NO_ERROR) return Fail(error);
    return NO_ERROR;
}

LONG EnlistThread(HANDLE thread) {
    if (!OwnsTransaction()) return ERROR_INVALID_OPERATION;
    if (state.pendingError != NO_ERROR) return state.pendingError;
    // Suspending the calling thread would never return: its real handle counts as the pseudo-handle.
    if (thread == GetCurrentThread() || GetThreadId(thread) == GetCurrentThreadId()) return NO_ERROR;
    try {
        // The room is made before the thread is suspended: push_back can then not fail and leave a
        // suspended thread that nobody would resume.
        state.threads.reserve(state.threads.size() + 1);
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    if (SuspendThread(thread) == static_cast<DWORD>(-1)) return Fail(static_cast<LONG>(GetLastError()));
    state.threads.push_back(thread);
    return NO_ERROR;
}

// Prepares everything but changes no code: the target and *pointerVariable keep their contents
// until the commit. *pointerVariable then leads to the trampoline, through which the replacement
// can call the original. The variable must stay valid until the transaction ends.
LONG AttachHook(void** pointerVariable, void* replacement) {
    if (replacement == nullptr) return ERROR_INVALID_PARAMETER;
    if (!OwnsTransaction()) return ERROR_INVALID_OPERATION;
    if (state.pendingError != NO_ERROR) return state.pendingError;
    if (pointerVariable == nullptr) return ERROR_INVALID_HANDLE;
    if (*pointerVariable == nullptr) return Fail(ERROR_INVALID_HANDLE);

    const uint8_t* target = SkipJumps(static_cast<const uint8_t*>(*pointerVariable));
    const uint8_t* detour = SkipJumps(static_cast<const uint8_t*>(replacement));
    // Hooking a function with itself would make it jump to itself forever, so this succeeds
    // without queuing anything.
    if (target == detour) return NO_ERROR;
    if (!IsReadable(target, 1) || !IsReadable(detour, 1)) return Fail(ERROR_NOACCESS);

    try {
        // Reserved before a slot is taken or a protection changed, so push_back at the end cannot
        // throw with either left behind.
        state.operations.reserve(state.operations.size() + 1);
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    Trampoline* trampoline = AllocateTrampoline(target);
    if (trampoline == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    if (const LONG error = BuildTrampoline(*trampoline, target, detour); error != NO_ERROR) {
        FreeTrampoline(trampoline);
        return Fail(error);
    }
    DWORD previous = 0;
    // Covers exactly the bytes that the commit will overwrite. From here on, the old protection
    // must be put back by commit or abort.
    if (!VirtualProtect(const_cast<uint8_t*>(target), trampoline->savedLength, PAGE_EXECUTE_READWRITE,
                        &previous)) {
        const auto error = static_cast<LONG>(GetLastError());
        FreeTrampoline(trampoline);
        return Fail(error);
    }
    state.operations.push_back({false, pointerVariable, const_cast<uint8_t*>(target), trampoline, previous});
    return NO_ERROR;
}

// *pointerVariable must hold the trampoline address that the attaching commit stored there, and
// the replacement must be the one given then. The hook stays in effect until the commit.
LONG DetachHook(void** pointerVariable, void* replacement) {
    if (!OwnsTransaction()) return ERROR_INVALID_OPERATION;
    if (state.pendingError != NO_ERROR) return state.pendingError;
    if (replacement == nullptr) return ERROR_INVALID_PARAMETER;
    if (pointerVariable == nullptr) return ERROR_INVALID_HANDLE;
    if (*pointerVariable == nullptr) return Fail(ERROR_INVALID_HANDLE);
    try {
        state.operations.reserve(state.operations.size() + 1);
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    // Only a slot of this engine's regions is read as a trampoline.
    Trampoline* trampoline = FindTrampoline(SkipJumps(static_cast<const uint8_t*>(*pointerVariable)));
    const uint8_t* detour = SkipJumps(static_cast<const uint8_t*>(replacement));
    // Refuses a slot that holds no hook, and one whose hook leads to a different replacement.
    if (trampoline == nullptr || trampoline->savedLength == 0 || trampoline->savedLength > CODE_SIZE ||
        trampoline->replacement != Address(detour)) {
        return Fail(ERROR_INVALID_BLOCK);
    }
    // The slot does not store the target itself. With a resume address of 0x1005 and 5 saved
    // bytes, it is 0x1000.
    auto* target = reinterpret_cast<uint8_t*>(trampoline->resumeAddress - trampoline->savedLength);
    DWORD previous = 0;
    if (!VirtualProtect(target, trampoline->savedLength, PAGE_EXECUTE_READWRITE, &previous)) {
        return Fail(static_cast<LONG>(GetLastError()));
    }
    state.operations.push_back({true, pointerVariable, target, trampoline, previous});
    return NO_ERROR;
}

LONG CommitHookTransaction() {
    if (!OwnsTransaction()) return ERROR_INVALID_OPERATION;
    // Copied first, because the abort clears pendingError, and the caller should learn what
    // failed.
    if (const LONG error = state.pendingError; error != NO_ERROR) {
        AbortHookTransaction();
        return error;
    }
    for (auto operation = state.operations.rbegin(); operation != state.operations.rend(); ++operation) {
        Trampoline& trampoline = *operation->trampoline;
        if (operation->remove) {
            std::memcpy(operation->target, trampoline.savedBytes, trampoline.savedLength);
            *operation->pointerVariable = operation->target;
        } else {
            WriteJump(operation->target, trampoline.replacement);
            // Whole instructions were displaced, so the jump may leave remnants: with 7 saved
            // bytes, the last 2 become breakpoints. savedLength is never below JUMP_LENGTH, so the
            // count cannot be negative.
            std::memset(operation->target + JUMP_LENGTH, BREAKPOINT, trampoline.savedLength - JUMP_LENGTH);
            *operation->pointerVariable = trampoline.code;
        }
    }
    // Runs after the code is rewritten and before any slot is freed: the mapping needs the
    // boundaries, and a thread must have left a trampoline before its memory is zeroed or
    // released.
    for (HANDLE thread : state.threads) FixUpThread(thread);
    // Newest first, so that the oldest request's protection, the one from before the
    // transaction, is restored last.
    for (auto operation = state.operations.rbegin(); operation != state.operations.rend(); ++operation) {
        DWORD ignored;
        VirtualProtect(operation->target, operation->trampoline->savedLength, operation->previousProtection,
                       &ignored);
        // Makes the processor drop instructions it fetched from the target before the rewrite.
        FlushInstructionCache(GetCurrentProcess(), operation->target, operation->trampoline->savedLength);
    }
    // Slots are freed (and zeroed) after every protection is back, newest first as well: the
    // oldest request's slot ends on top of the free list.
    bool freed = false;
    for (auto operation = state.operations.rbegin(); operation != state.operations.rend(); ++operation) {
        // A hook detached twice in one transaction has one slot, which is freed once.
        const auto sameSlot = [&](const PendingOperation& other) {
            return other.remove && other.trampoline == operation->trampoline;
        };
        // Looks only at the requests newer than this one, which the loop has already handled.
        if (operation->remove && std::none_of(state.operations.rbegin(), operation, sameSlot)) {
            FreeTrampoline(operation->trampoline);
            freed = true;
        }
    }
    // Must come before the regions are walked to change their protection, so that the walk meets
    // only memory still allocated.
    if (freed) ReleaseEmptyRegions();
    MakeRegionsExecutable();
    // Threads run again only once the code, the protections and the slots are in their final
    // state.
    ResumeThreads();
    CloseTransaction();
    return NO_ERROR;
}

// No target has been written before a commit, so undoing means only restoring protections and
// giving back slots. Pointer variables were not touched either.
LONG AbortHookTransaction() {
    if (!OwnsTransaction()) return ERROR_INVALID_OPERATION;
    for (auto operation = state.operations.rbegin(); operation != state.operations.rend(); ++operation) {
        DWORD ignored;
        // Newest first, as in the commit: a later request on the same page saw it already
        // writable, and the oldest holds the original protection. This also has to precede the
        // free, which zeroes savedLength.
        VirtualProtect(operation->target, operation->trampoline->savedLength, operation->previousProtection,
                       &ignored);
        // The slot of a refused detach is kept, because its hook is still installed and runs
        // through it.
        if (!operation->remove) FreeTrampoline(operation->trampoline);
    }
    MakeRegionsExecutable();
    ResumeThreads();
    CloseTransaction();
    return NO_ERROR;
}
