// The hooking engine on code assembled here and on functions of Wine's own system libraries.

#include "hooking/hook_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using CdeclIntFn = int(__cdecl*)(int);
using FastcallIntFn = int(__fastcall*)(int);
using NoArgFn = int(__cdecl*)();

constexpr LONG NOT_OWNER = ERROR_INVALID_OPERATION; // 4317

// Executable memory for code assembled by a test.
class CodeBlock {
  public:
    explicit CodeBlock(DWORD size = 0x1000)
        : memory_(static_cast<uint8_t*>(
              VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE))) {}
    ~CodeBlock() { VirtualFree(memory_, 0, MEM_RELEASE); }
    CodeBlock(const CodeBlock&) = delete;
    CodeBlock& operator=(const CodeBlock&) = delete;

    uint8_t* At(size_t offset) const { return memory_ + offset; }
    uint8_t* Place(size_t offset, const Bytes& code) const {
        std::memcpy(memory_ + offset, code.data(), code.size());
        return At(offset);
    }

  private:
    uint8_t* memory_;
};

Bytes Le32(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// E8/E9 with the displacement that reaches `destination` from `at`.
Bytes RelativeTo(uint8_t opcode, const void* at, const void* destination) {
    const auto from = reinterpret_cast<uintptr_t>(at) + 5;
    return Join({{opcode}, Le32(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(destination) - from))});
}

Bytes Snapshot(const void* at, size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(at);
    return Bytes(bytes, bytes + length);
}

uintptr_t JumpDestination(const void* jump) {
    int32_t displacement;
    std::memcpy(&displacement, static_cast<const uint8_t*>(jump) + 1, 4);
    return reinterpret_cast<uintptr_t>(jump) + 5 + displacement;
}

bool IsReleased(const void* address) {
    MEMORY_BASIC_INFORMATION info;
    return VirtualQuery(address, &info, sizeof info) != 0 && info.State == MEM_FREE;
}

DWORD Protection(const void* address) {
    MEMORY_BASIC_INFORMATION info;
    return VirtualQuery(address, &info, sizeof info) != 0 ? info.Protect : 0;
}

// mov edi,edi; push ebp; mov ebp,esp; mov eax,[ebp+8]; add eax,1; pop ebp; ret
const Bytes ADD_ONE = {0x8B, 0xFF, 0x55, 0x8B, 0xEC, 0x8B, 0x45, 0x08, 0x83, 0xC0, 0x01, 0x5D, 0xC3};

void* addOneOriginal = nullptr;
int __cdecl TimesTenAfterOriginal(int value) {
    return reinterpret_cast<CdeclIntFn>(addOneOriginal)(value) * 10;
}
int __cdecl OtherReplacement(int value) { return value - 1000; }

LONG AttachOne(void** pointer, void* replacement) {
    if (LONG error = BeginHookTransaction(); error != NO_ERROR) return error;
    EnlistThread(GetCurrentThread());
    if (LONG error = AttachHook(pointer, replacement); error != NO_ERROR) {
        AbortHookTransaction();
        return error;
    }
    return CommitHookTransaction();
}

LONG DetachOne(void** pointer, void* replacement) {
    if (LONG error = BeginHookTransaction(); error != NO_ERROR) return error;
    EnlistThread(GetCurrentThread());
    if (LONG error = DetachHook(pointer, replacement); error != NO_ERROR) {
        AbortHookTransaction();
        return error;
    }
    return CommitHookTransaction();
}

LONG OnOtherThread(LONG (*operation)()) {
    LONG result = -1;
    std::thread([&] { result = operation(); }).join();
    return result;
}

class HookEngine : public testing::Test {
  protected:
    void TearDown() override { AbortHookTransaction(); }
    CodeBlock code;
};

// --- Transactions ----------------------------------------------------------------------------

TEST_F(HookEngine, OneTransactionAtATime) {
    EXPECT_EQ(AttachHook(&addOneOriginal, reinterpret_cast<void*>(&OtherReplacement)), NOT_OWNER);
    EXPECT_EQ(CommitHookTransaction(), NOT_OWNER);
    EXPECT_EQ(AbortHookTransaction(), NOT_OWNER);

    ASSERT_EQ(BeginHookTransaction(), NO_ERROR);
    EXPECT_EQ(BeginHookTransaction(), NOT_OWNER);
    EXPECT_EQ(OnOtherThread(&BeginHookTransaction), NOT_OWNER);
    EXPECT_EQ(OnOtherThread(&CommitHookTransaction), NOT_OWNER);
    EXPECT_EQ(OnOtherThread(&AbortHookTransaction), NOT_OWNER);
    EXPECT_EQ(
        OnOtherThread([] { return AttachHook(&addOneOriginal, reinterpret_cast<void*>(&OtherReplacement)); }),
        NOT_OWNER);
    EXPECT_EQ(
        OnOtherThread([] { return DetachHook(&addOneOriginal, reinterpret_cast<void*>(&OtherReplacement)); }),
        NOT_OWNER);
    EXPECT_EQ(EnlistThread(GetCurrentThread()), NO_ERROR);
    EXPECT_EQ(CommitHookTransaction(), NO_ERROR);

    // Closed again: another thread may open the next one.
    EXPECT_EQ(OnOtherThread([] {
                  const LONG begin = BeginHookTransaction();
                  return begin != NO_ERROR ? begin : CommitHookTransaction();
              }),
              NO_ERROR);
}

TEST_F(HookEngine, ArgumentErrors) {
    uint8_t* target = code.Place(0, ADD_ONE);
    void* pointer = target;
    void* empty = nullptr;
    auto* replacement = reinterpret_cast<void*>(&OtherReplacement);

    ASSERT_EQ(BeginHookTransaction(), NO_ERROR);
    // Neither a null replacement nor a null variable address fails the transaction.
    EXPECT_EQ(AttachHook(&pointer, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(AttachHook(nullptr, replacement), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DetachHook(&pointer, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(AttachHook(&pointer, replacement), NO_ERROR);
    EXPECT_EQ(CommitHookTransaction(), NO_ERROR);
    EXPECT_NE(pointer, target);
    ASSERT_EQ(DetachOne(&pointer, replacement), NO_ERROR);

    // A variable holding null does, and the error sticks.
    ASSERT_EQ(BeginHookTransaction(), NO_ERROR);
    EXPECT_EQ(AttachHook(&empty, replacement), ERROR_INVALID_HANDLE);
    EXPECT_EQ(AttachHook(&pointer, replacement), ERROR_INVALID_HANDLE);
    EXPECT_EQ(EnlistThread(GetCurrentThread()), ERROR_INVALID_HANDLE);
    EXPECT_EQ(CommitHookTransaction(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(pointer, target);
    EXPECT_EQ(Snapshot(target, ADD_ONE.size()), ADD_ONE);
}

TEST_F(HookEngine, FailedRequestDiscardsTheWholeTransaction) {
    uint8_t* good = code.Place(0, ADD_ONE);
    // ret; two fillers; then code that is no filler: only 3 bytes to take the jump.
    const Bytes tooShort = {0xC3, 0x90, 0x90, 0x8B, 0xFF, 0xC3};
    uint8_t* shortTarget = code.Place(0x40, tooShort);
    void* goodPointer = good;
    void* shortPointer = shortTarget;
    auto* replacement = reinterpret_cast<void*>(&OtherReplacement);

    ASSERT_EQ(BeginHookTransaction(), NO_ERROR);
    EXPECT_EQ(AttachHook(&goodPointer, replacement), NO_ERROR);
    EXPECT_EQ(AttachHook(&shortPointer, replacement), ERROR_INVALID_BLOCK);
    EXPECT_EQ(AttachHook(&goodPointer, replacement), ERROR_INVALID_BLOCK);
    EXPECT_EQ(DetachHook(&goodPointer, replacement), ERROR_INVALID_BLOCK);
    EXPECT_EQ(CommitHookTransaction(), ERROR_INVALID_BLOCK);

    EXPECT_EQ(goodPointer, good);
    EXPECT_EQ(shortPointer, shortTarget);
    EXPECT_EQ(Snapshot(good, ADD_ONE.size()), ADD_ONE);
    EXPECT_EQ(Snapshot(shortTarget, tooShort.size()), tooShort);
    EXPECT_EQ(reinterpret_cast<CdeclIntFn>(good)(4), 5);
}

TEST_F(HookEngine, AbortWritesNothing) {
    uint8_t* target = code.Place(0, ADD_ONE);
    void* pointer = target;
    ASSERT_EQ(BeginHookTransaction(), NO_ERROR);
    ASSERT_EQ(AttachHook(&pointer, reinterpret_cast<void*>(&OtherReplacement)), NO_ERROR);
    EXPECT_EQ(AbortHookTransaction(), NO_ERROR);
    EXPECT_EQ(pointer, target);
    EXPECT_EQ(Snapshot(target, ADD_ONE.size()), ADD_ONE);
    EXPECT_EQ(reinterpret_cast<CdeclIntFn>(target)(4), 5);
    // The transaction is closed.
    EXPECT_EQ(CommitHookTransaction(), NOT_OWNER);
}

// --- Hooks on assembled code -------------------------------------------------------------------

TEST_F(HookEngine, HotPatchPrologueRoundTrip) {
    uint8_t* target = code.Place(0, ADD_ONE);
    addOneOriginal = target;
    auto* replacement = reinterpret_cast<void*>(&TimesTenAfterOriginal);
    ASSERT_EQ(AttachOne(&addOneOriginal, replacement), NO_ERROR);

    // Three instructions cover exactly five bytes; the trampoline holds them and jumps back.
    auto* trampoline = static_cast<uint8_t*>(addOneOriginal);
    ASSERT_NE(trampoline, target);
    EXPECT_EQ(Snapshot(trampoline, 5), Snapshot(ADD_ONE.data(), 5));
    EXPECT_EQ(trampoline[5], 0xE9);
    EXPECT_EQ(JumpDestination(trampoline + 5), reinterpret_cast<uintptr_t>(target + 5));
    EXPECT_EQ(target[0], 0xE9);
    EXPECT_EQ(JumpDestination(target), reinterpret_cast<uintptr_t>(replacement));
    EXPECT_EQ(Snapshot(target + 5, ADD_ONE.size() - 5), Bytes(ADD_ONE.begin() + 5, ADD_ONE.end()));

    EXPECT_EQ(reinterpret_cast<CdeclIntFn>(target)(4), 50);
    EXPECT_EQ(reinterpret_cast<CdeclIntFn>(addOneOriginal)(4), 5);
    // Between transactions the trampoline is executable but not writable.
    MEMORY_BASIC_INFORMATION info;
    ASSERT_NE(VirtualQuery(trampoline, &info, sizeof info), 0u);
    EXPECT_EQ(info.Protect, static_cast<DWORD>(PAGE_EXECUTE_READ));

    ASSERT_EQ(DetachOne(&addOneOriginal, replacement), NO_ERROR);
    EXPECT_EQ(addOneOriginal, target);
    EXPECT_EQ(Snapshot(target, ADD_ONE.size()), ADD_ONE);
    EXPECT_EQ(reinterpret_cast<CdeclIntFn>(target)(4), 5);
    EXPECT_TRUE(IsReleased(trampoline));
}

TEST_F(HookEngine, RelocatedCallAndConditionalJumpStillReachTheirDestinations) {
    uint8_t* helper = code.Place(0x200, {0xB8, 0x29, 0x00, 0x00, 0x00, 0xC3}); // return 41
    // call helper; inc eax; ret
    uint8_t* callFirst = code.Place(0, Join({RelativeTo(0xE8, code.At(0), helper), {0x40, 0xC3}}));
    // test ecx,ecx; jz +6; mov eax,1; ret; mov eax,2; ret
    uint8_t* branchFirst = code.Place(0x40, {0x85, 0xC9, 0x74, 0x06, 0xB8, 0x01, 0x00, 0x00, 0x00, 0xC3, 0xB8,
                                             0x02, 0x00, 0x00, 0x00, 0xC3});
    // ret at the end of a function, padded with breakpoints up to the next one.
    uint8_t* paddedReturn = code.Place(0x80, {0xC3, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC});
    void* callPointer = callFirst;
    void* branchPointer = branchFirst;
    void* paddedPointer = paddedReturn;
    auto* replacement = reinterpret_cast<void*>(&OtherReplacement);

    ASSERT_EQ(BeginHookTransaction(), NO_ERROR);
    ASSERT_EQ(EnlistThread(GetCurrentThread()), NO_ERROR);
    ASSERT_EQ(AttachHook(&callPointer, replacement), NO_ERROR);
    ASSERT_EQ(AttachHook(&branchPointer, replacement), NO_ERROR);
    ASSERT_EQ(AttachHook(&paddedPointer, replacement), NO_ERROR);
    ASSERT_EQ(CommitHookTransaction(), NO_ERROR);

    EXPECT_EQ(reinterpret_cast<NoArgFn>(callPointer)(), 42);
    EXPECT_EQ(reinterpret_cast<FastcallIntFn>(branchPointer)(0), 2);
    EXPECT_EQ(reinterpret_cast<FastcallIntFn>(branchPointer)(7), 1);
    // The widened jump: 0F 84 with a 32-bit displacement to the original destination.
    const auto* branchTrampoline = static_cast<const uint8_t*>(branchPointer);
    EXPECT_EQ(branchTrampoline[2], 0x0F);
    EXPECT_EQ(branchTrampoline[3], 0x84);
    EXPECT_EQ(static_cast<const uint8_t*>(paddedPointer)[0], 0xC3);
    EXPECT_EQ(paddedReturn[0], 0xE9);
    EXPECT_EQ(reinterpret_cast<CdeclIntFn>(callFirst)(1), -999);

    ASSERT_EQ(BeginHookTransaction(), NO_ERROR);
    ASSERT_EQ(DetachHook(&callPointer, replacement), NO_ERROR);
    ASSERT_EQ(DetachHook(&branchPointer, replacement), NO_ERROR);
    ASSERT_EQ(CommitHookTransaction(), NO_ERROR);
    // One hook left: its region stays.
    EXPECT_FALSE(IsReleased(paddedPointer));
    ASSERT_EQ(DetachOne(&paddedPointer, replacement), NO_ERROR);
    EXPECT_EQ(callPointer, callFirst);
    EXPECT_EQ(reinterpret_cast<NoArgFn>(callFirst)(), 42);
    EXPECT_EQ(reinterpret_cast<FastcallIntFn>(branchFirst)(0), 2);
    EXPECT_EQ(paddedReturn[0], 0xC3);
}

TEST_F(HookEngine, FollowsJumpsToWhereExecutionStarts) {
    uint8_t* function = code.Place(0x40, ADD_ONE);
    uint8_t* shortJump = code.Place(0, {0xEB, 0x3E}); // to 0x40
    uint8_t* nearJump = code.Place(0x60, RelativeTo(0xE9, code.At(0x60), function));
    uint8_t* chain = code.Place(0x20, {0xEB, 0x60 - 0x22}); // to the near jump
    auto* replacement = reinterpret_cast<void*>(&TimesTenAfterOriginal);

    for (uint8_t* entry : {shortJump, chain}) {
        const Bytes entryBytes = Snapshot(entry, 2);
        addOneOriginal = entry;
        ASSERT_EQ(AttachOne(&addOneOriginal, replacement), NO_ERROR);
        EXPECT_EQ(Snapshot(entry, 2), entryBytes);
        EXPECT_EQ(function[0], 0xE9);
        EXPECT_EQ(reinterpret_cast<CdeclIntFn>(entry)(1), 20);
        EXPECT_EQ(reinterpret_cast<CdeclIntFn>(addOneOriginal)(1), 2);
        ASSERT_EQ(DetachOne(&addOneOriginal, replacement), NO_ERROR);
        EXPECT_EQ(addOneOriginal, function);
        EXPECT_EQ(Snapshot(function, ADD_ONE.size()), ADD_ONE);
    }
    EXPECT_EQ(nearJump[0], 0xE9);
}

TEST_F(HookEngine, ReplacementThatIsTheTargetChangesNothing) {
    uint8_t* function = code.Place(0x40, ADD_ONE);
    uint8_t* shortJump = code.Place(0, {0xEB, 0x3E});
    void* pointer = function;
    ASSERT_EQ(AttachOne(&pointer, shortJump), NO_ERROR);
    EXPECT_EQ(pointer, function);
    EXPECT_EQ(Snapshot(function, ADD_ONE.size()), ADD_ONE);
}

TEST_F(HookEngine, RefusesWhatCannotBeMovedAndWritesNothing) {
    struct Refusal {
        Bytes code;
        LONG error;
    };
    const Refusal refusals[] = {
        {{0xC3, 0x90, 0x90, 0x8B, 0xFF, 0xC3}, ERROR_INVALID_BLOCK},             // too short
        {{0x49, 0xE3, 0x02, 0xEB, 0xFB, 0x31, 0xC0, 0xC3}, ERROR_INVALID_BLOCK}, // jecxz out of reach
        {{0xE2, 0xFE, 0x31, 0xC0, 0xC3}, ERROR_INVALID_BLOCK},                   // loop out of reach
        {{0x66, 0x0F, 0x84, 0x00, 0x00, 0x31, 0xC0, 0xC3}, ERROR_INVALID_BLOCK}, // 16-bit branch
        // Short jumps under the operand-size override would widen into 16-bit branches.
        {{0x66, 0xEB, 0x03, 0x31, 0xC0, 0xC3, 0x90, 0x90, 0xC3}, ERROR_INVALID_BLOCK},
        {{0x85, 0xC0, 0x66, 0x74, 0x02, 0x40, 0x40, 0xC3}, ERROR_INVALID_BLOCK},
        // Two widened short jumps and a long instruction leave no room for the jump back.
        {{0x74, 0x00, 0x74, 0x00, 0x2E, 0x2E, 0x2E, 0x81, 0x84, 0x24, 0, 0, 0, 0, 0, 0, 0, 0, 0xC3},
         ERROR_INVALID_HANDLE},
    };
    for (const Refusal& refusal : refusals) {
        uint8_t* target = code.Place(0x100, refusal.code);
        void* pointer = target;
        EXPECT_EQ(AttachOne(&pointer, reinterpret_cast<void*>(&OtherReplacement)), refusal.error);
        EXPECT_EQ(pointer, target);
        EXPECT_EQ(Snapshot(target, refusal.code.size()), refusal.code);
    }
}

TEST_F(HookEngine, DetachMustMatchAHookOfThisEngine) {
    uint8_t* target = code.Place(0, ADD_ONE);
    void* pointer = target;
    auto* replacement = reinterpret_cast<void*>(&OtherReplacement);
    // Not hooked at all.
    EXPECT_EQ(DetachOne(&pointer, replacement), ERROR_INVALID_BLOCK);
    ASSERT_EQ(AttachOne(&pointer, replacement), NO_ERROR);
    // Another replacement than the one attached.
    EXPECT_EQ(DetachOne(&pointer, reinterpret_cast<void*>(&TimesTenAfterOriginal)), ERROR_INVALID_BLOCK);
    EXPECT_EQ(target[0], 0xE9);
    ASSERT_EQ(DetachOne(&pointer, replacement), NO_ERROR);
    EXPECT_EQ(Snapshot(target, ADD_ONE.size()), ADD_ONE);
}

// A hook asked to be removed twice in one transaction, once through a copy of its pointer
// variable, is removed once: its slot must not go on the free list twice, and its page gets
// back the protection from before the transaction.
TEST_F(HookEngine, DetachedTwiceInOneTransactionFreesItsSlotOnce) {
    uint8_t* kept = code.Place(0, ADD_ONE); // keeps the region from being released
    uint8_t* twice = code.Place(0x20, ADD_ONE);
    uint8_t* addOne = code.Place(0x40, ADD_ONE);
    uint8_t* countToFour = code.Place(0x60, {0x31, 0xC0, 0x40, 0x40, 0x40, 0x40, 0xC3});
    DWORD previous;
    ASSERT_TRUE(VirtualProtect(code.At(0), 0x1000, PAGE_EXECUTE_READ, &previous));
    void* keptPointer = kept;
    void* twicePointer = twice;
    auto* replacement = reinterpret_cast<void*>(&OtherReplacement);
    ASSERT_EQ(AttachOne(&keptPointer, replacement), NO_ERROR);
    ASSERT_EQ(AttachOne(&twicePointer, replacement), NO_ERROR);
    void* copy = twicePointer;

    ASSERT_EQ(BeginHookTransaction(), NO_ERROR);
    EXPECT_EQ(DetachHook(&twicePointer, replacement), NO_ERROR);
    EXPECT_EQ(DetachHook(&twicePointer, replacement), NO_ERROR);
    EXPECT_EQ(DetachHook(&copy, replacement), NO_ERROR);
    ASSERT_EQ(CommitHookTransaction(), NO_ERROR);
    EXPECT_EQ(twicePointer, twice);
    EXPECT_EQ(copy, twice);
    EXPECT_EQ(Snapshot(twice, ADD_ONE.size()), ADD_ONE);
    EXPECT_EQ(Protection(twice), static_cast<DWORD>(PAGE_EXECUTE_READ));

    // Two new hooks get two slots, and each trampoline runs its own function.
    void* addOnePointer = addOne;
    void* countPointer = countToFour;
    ASSERT_EQ(BeginHookTransaction(), NO_ERROR);
    ASSERT_EQ(AttachHook(&addOnePointer, replacement), NO_ERROR);
    ASSERT_EQ(AttachHook(&countPointer, replacement), NO_ERROR);
    ASSERT_EQ(CommitHookTransaction(), NO_ERROR);
    EXPECT_NE(addOnePointer, countPointer);
    EXPECT_EQ(reinterpret_cast<CdeclIntFn>(addOnePointer)(4), 5);
    EXPECT_EQ(reinterpret_cast<NoArgFn>(countPointer)(), 4);

    ASSERT_EQ(BeginHookTransaction(), NO_ERROR);
    ASSERT_EQ(DetachHook(&addOnePointer, replacement), NO_ERROR);
    ASSERT_EQ(DetachHook(&countPointer, replacement), NO_ERROR);
    ASSERT_EQ(DetachHook(&keptPointer, replacement), NO_ERROR);
    ASSERT_EQ(CommitHookTransaction(), NO_ERROR);
    EXPECT_EQ(Snapshot(kept, ADD_ONE.size()), ADD_ONE);
    EXPECT_EQ(Snapshot(addOne, ADD_ONE.size()), ADD_ONE);
}

// The slots of one commit's detaches go back on the free list newest request first, so the
// oldest request's slot is the next one handed out.
TEST_F(HookEngine, DetachedSlotsAreFreedNewestRequestFirst) {
    uint8_t* kept = code.Place(0, ADD_ONE); // keeps the region from being released
    uint8_t* first = code.Place(0x20, ADD_ONE);
    uint8_t* second = code.Place(0x40, ADD_ONE);
    uint8_t* later = code.Place(0x60, ADD_ONE);
    void* keptPointer = kept;
    void* firstPointer = first;
    void* secondPointer = second;
    auto* replacement = reinterpret_cast<void*>(&OtherReplacement);
    ASSERT_EQ(AttachOne(&keptPointer, replacement), NO_ERROR);
    ASSERT_EQ(AttachOne(&firstPointer, replacement), NO_ERROR);
    ASSERT_EQ(AttachOne(&secondPointer, replacement), NO_ERROR);
    void* const firstTrampoline = firstPointer;

    ASSERT_EQ(BeginHookTransaction(), NO_ERROR);
    ASSERT_EQ(DetachHook(&firstPointer, replacement), NO_ERROR);
    ASSERT_EQ(DetachHook(&secondPointer, replacement), NO_ERROR);
    ASSERT_EQ(CommitHookTransaction(), NO_ERROR);

    void* laterPointer = later;
    ASSERT_EQ(AttachOne(&laterPointer, replacement), NO_ERROR);
    EXPECT_EQ(laterPointer, firstTrampoline);
    EXPECT_EQ(reinterpret_cast<CdeclIntFn>(laterPointer)(4), 5);

    ASSERT_EQ(BeginHookTransaction(), NO_ERROR);
    ASSERT_EQ(DetachHook(&laterPointer, replacement), NO_ERROR);
    ASSERT_EQ(DetachHook(&keptPointer, replacement), NO_ERROR);
    ASSERT_EQ(CommitHookTransaction(), NO_ERROR);
}

// The target's page is writable only during the commit: afterwards it has the protection it
// had before, for an attach and for a detach.
TEST_F(HookEngine, TargetKeepsItsPageProtection) {
    uint8_t* target = code.Place(0, ADD_ONE);
    DWORD previous;
    ASSERT_TRUE(VirtualProtect(code.At(0), 0x1000, PAGE_EXECUTE_READ, &previous));
    void* pointer = target;
    auto* replacement = reinterpret_cast<void*>(&OtherReplacement);

    ASSERT_EQ(AttachOne(&pointer, replacement), NO_ERROR);
    EXPECT_EQ(Protection(target), static_cast<DWORD>(PAGE_EXECUTE_READ));
    EXPECT_EQ(reinterpret_cast<CdeclIntFn>(target)(4), -996);
    ASSERT_EQ(DetachOne(&pointer, replacement), NO_ERROR);
    EXPECT_EQ(Protection(target), static_cast<DWORD>(PAGE_EXECUTE_READ));
    EXPECT_EQ(Snapshot(target, ADD_ONE.size()), ADD_ONE);

    // A failed transaction restores it as well.
    ASSERT_EQ(BeginHookTransaction(), NO_ERROR);
    ASSERT_EQ(AttachHook(&pointer, replacement), NO_ERROR);
    void* empty = nullptr;
    EXPECT_EQ(AttachHook(&empty, replacement), ERROR_INVALID_HANDLE);
    EXPECT_EQ(CommitHookTransaction(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(Protection(target), static_cast<DWORD>(PAGE_EXECUTE_READ));
}

TEST_F(HookEngine, UnreadableMemoryFailsWithoutAFault) {
    auto* page = static_cast<uint8_t*>(
        VirtualAlloc(nullptr, 0x2000, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE));
    ASSERT_NE(page, nullptr);
    DWORD previous;
    ASSERT_TRUE(VirtualProtect(page + 0x1000, 0x1000, PAGE_NOACCESS, &previous));
    uint8_t* target = code.Place(0, ADD_ONE);
    void* pointer = page + 0x1000;
    auto* replacement = reinterpret_cast<void*>(&OtherReplacement);

    EXPECT_EQ(AttachOne(&pointer, replacement), ERROR_NOACCESS);
    pointer = target;
    EXPECT_EQ(AttachOne(&pointer, page + 0x1000), ERROR_NOACCESS);
    EXPECT_EQ(Snapshot(target, ADD_ONE.size()), ADD_ONE);

    // A function whose prologue ends just before unreadable memory can still be hooked.
    const Bytes nearEnd = {0x31, 0xC0, 0x40, 0x40, 0x40, 0xC3, 0xCC};
    uint8_t* edge = page + 0x1000 - nearEnd.size();
    std::memcpy(edge, nearEnd.data(), nearEnd.size());
    pointer = edge;
    ASSERT_EQ(AttachOne(&pointer, replacement), NO_ERROR);
    EXPECT_EQ(reinterpret_cast<NoArgFn>(pointer)(), 3);
    EXPECT_EQ(reinterpret_cast<CdeclIntFn>(edge)(0), -1000);
    ASSERT_EQ(DetachOne(&pointer, replacement), NO_ERROR);
    EXPECT_EQ(Snapshot(edge, nearEnd.size()), nearEnd);

    // A whole function whose ret is the last readable byte.
    const Bytes atEnd = {0x31, 0xC0, 0x40, 0x40, 0xC3};
    edge = page + 0x1000 - atEnd.size();
    std::memcpy(edge, atEnd.data(), atEnd.size());
    pointer = edge;
    ASSERT_EQ(AttachOne(&pointer, replacement), NO_ERROR);
    EXPECT_EQ(reinterpret_cast<NoArgFn>(pointer)(), 2);
    EXPECT_EQ(reinterpret_cast<CdeclIntFn>(edge)(0), -1000);
    ASSERT_EQ(DetachOne(&pointer, replacement), NO_ERROR);
    EXPECT_EQ(Snapshot(edge, atEnd.size()), atEnd);

    // An instruction that runs into the unreadable page cannot be measured.
    const Bytes cut = {0x31, 0xC0, 0x40, 0x40, 0xB8, 0x01};
    edge = page + 0x1000 - cut.size();
    std::memcpy(edge, cut.data(), cut.size());
    pointer = edge;
    EXPECT_EQ(AttachOne(&pointer, replacement), ERROR_NOACCESS);
    EXPECT_EQ(Snapshot(edge, cut.size()), cut);

    // Released memory behaves like a page that cannot be read.
    VirtualFree(page, 0, MEM_RELEASE);
    pointer = page;
    EXPECT_EQ(AttachOne(&pointer, replacement), ERROR_NOACCESS);
}

// Calls `use(start, end)` for each free range of the address space that holds at least one
// 64 KB block, with its 64 KB-aligned bounds.
template <typename Use>
void ForEachFreeRange(Use use) {
    MEMORY_BASIC_INFORMATION info;
    for (uint64_t at = 0x10000;
         at < 0x100000000 && VirtualQuery(reinterpret_cast<void*>(at), &info, sizeof info);) {
        const uint64_t end = reinterpret_cast<uintptr_t>(info.BaseAddress) + uint64_t{info.RegionSize};
        const uint64_t start = (at + 0xFFFF) & ~uint64_t{0xFFFF};
        if (info.State == MEM_FREE && end >= start + 0x10000) {
            use(static_cast<uintptr_t>(start),
                static_cast<uintptr_t>(start + ((end - start) & ~uint64_t{0xFFFF})));
        }
        if (end <= at) break;
        at = end;
    }
}

TEST_F(HookEngine, NoRoomForATrampolineIsReportedAndWritesNothing) {
    uint8_t* target = code.Place(0, ADD_ONE);
    void* pointer = target;
    auto* replacement = reinterpret_cast<void*>(&OtherReplacement);
    // A detach commit releases every empty region, also those that failed attaches left.
    ASSERT_EQ(AttachOne(&pointer, replacement), NO_ERROR);
    ASSERT_EQ(DetachOne(&pointer, replacement), NO_ERROR);
    // Reserve every free 64 KB block of the address space. One in reach of the target is
    // reserved on its own: the hole opened later.
    std::vector<void*> blocks;
    blocks.reserve(0x10000);
    void* hole = nullptr;
    const auto reserve = [&](uintptr_t start, uintptr_t end) {
        if (void* block =
                VirtualAlloc(reinterpret_cast<void*>(start), end - start, MEM_RESERVE, PAGE_NOACCESS)) {
            if (blocks.size() < blocks.capacity()) {
                blocks.push_back(block);
            } else {
                VirtualFree(block, 0, MEM_RELEASE); // found free again below
            }
        }
    };
    ForEachFreeRange([&](uintptr_t start, uintptr_t end) {
        if (hole == nullptr && start >= 0x100000 && end <= 0x70000000) {
            hole = VirtualAlloc(reinterpret_cast<void*>(start), 0x10000, MEM_RESERVE, PAGE_NOACCESS);
            if (hole != nullptr) start += 0x10000;
        }
        if (start < end) reserve(start, end);
    });
    bool exhaustedSpace = true;
    ForEachFreeRange([&](uintptr_t, uintptr_t) { exhaustedSpace = false; });

    const LONG exhausted = AttachOne(&pointer, replacement);
    const Bytes afterExhausted = Snapshot(target, ADD_ONE.size());
    void* const pointerAfterExhausted = pointer;
    // With one 64 KB block free and everything else as it was, the same attach succeeds with its
    // trampoline in that block: what was missing was room for a trampoline, nothing else.
    LONG withHole = ERROR_INVALID_FUNCTION;
    uintptr_t trampolineBlock = 0;
    if (hole != nullptr && VirtualFree(hole, 0, MEM_RELEASE)) {
        withHole = AttachOne(&pointer, replacement);
        trampolineBlock = reinterpret_cast<uintptr_t>(pointer) & ~uintptr_t{0xFFFF};
        if (withHole == NO_ERROR) DetachOne(&pointer, replacement);
    }
    for (void* block : blocks) VirtualFree(block, 0, MEM_RELEASE);

    ASSERT_TRUE(exhaustedSpace) << "free blocks are left that could not be reserved";
    ASSERT_NE(hole, nullptr) << "no free block to open as the hole";
    EXPECT_EQ(exhausted, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(pointerAfterExhausted, target);
    EXPECT_EQ(afterExhausted, ADD_ONE);
    EXPECT_EQ(withHole, NO_ERROR);
    EXPECT_EQ(trampolineBlock, reinterpret_cast<uintptr_t>(hole));
    EXPECT_EQ(pointer, target);
    ASSERT_EQ(AttachOne(&pointer, replacement), NO_ERROR);
    ASSERT_EQ(DetachOne(&pointer, replacement), NO_ERROR);
}

TEST_F(HookEngine, ThreadThatCannotBeHeldFailsTheTransaction) {
    uint8_t* target = code.Place(0, ADD_ONE);
    void* pointer = target;
    ASSERT_EQ(BeginHookTransaction(), NO_ERROR);
    const LONG error = EnlistThread(reinterpret_cast<HANDLE>(0x12345678));
    EXPECT_NE(error, NO_ERROR);
    EXPECT_EQ(AttachHook(&pointer, reinterpret_cast<void*>(&OtherReplacement)), error);
    EXPECT_EQ(CommitHookTransaction(), error);
    EXPECT_EQ(Snapshot(target, ADD_ONE.size()), ADD_ONE);
}

// A real handle of the calling thread is taken like the pseudo-handle rather than suspending it.
TEST_F(HookEngine, OwnThreadIsNeverSuspended) {
    HANDLE self = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    ASSERT_EQ(BeginHookTransaction(), NO_ERROR);
    EXPECT_EQ(EnlistThread(self), NO_ERROR);
    EXPECT_EQ(CommitHookTransaction(), NO_ERROR);
    CloseHandle(self);
}

// --- Threads inside the rewritten bytes --------------------------------------------------------

// The result a parked thread records when it faulted: moved to a wrong place, it fails the test
// rather than the process.
constexpr DWORD FAULTED = 0xFA0175ED;
std::atomic<DWORD> faultingThreadId{0};
std::atomic<DWORD> recordAndPark{0};

LONG CALLBACK RecordTheFault(EXCEPTION_POINTERS* exception) {
    if (GetCurrentThreadId() != faultingThreadId.load()) return EXCEPTION_CONTINUE_SEARCH;
    exception->ContextRecord->Eax = FAULTED;
    exception->ContextRecord->Eip = recordAndPark.load();
    return EXCEPTION_CONTINUE_EXECUTION;
}

// A helper thread parks in a loop; the test then places it, as if interrupted there, inside
// a function at a given instruction with a return address into code that records eax and parks.
class ParkedThread {
  public:
    explicit ParkedThread(const CodeBlock& code)
        : code_(code), handler_(AddVectoredExceptionHandler(1, &RecordTheFault)) {
        // 0x300: jmp $ | 0x302: mov [result],eax | 0x307: jmp $
        code.Place(0x300, Join({{0xEB, 0xFE, 0xA3},
                                Le32(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&result))),
                                {0xEB, 0xFE}}));
        recordAndPark = reinterpret_cast<DWORD>(code.At(0x302));
        DWORD id = 0;
        thread_ = CreateThread(nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(code.At(0x300)), nullptr,
                               0, &id);
        faultingThreadId = id;
        // A loaded machine, or the emulated guest, may start the thread late: wait long, leave early.
        for (int i = 0; i < 6000 && Eip() != reinterpret_cast<DWORD>(code.At(0x300)); ++i) Sleep(5);
    }
    ~ParkedThread() {
        TerminateThread(thread_, 0);
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        faultingThreadId = 0;
        RemoveVectoredExceptionHandler(handler_);
    }

    HANDLE Handle() const { return thread_; }

    // Call only while the thread is suspended.
    void PlaceAt(const void* instruction, DWORD eax) {
        CONTEXT context{};
        context.ContextFlags = CONTEXT_FULL;
        ASSERT_TRUE(GetThreadContext(thread_, &context));
        context.Esp -= 4;
        *reinterpret_cast<DWORD*>(context.Esp) = reinterpret_cast<DWORD>(code_.At(0x302));
        context.Eip = reinterpret_cast<DWORD>(instruction);
        context.Eax = eax;
        ASSERT_TRUE(SetThreadContext(thread_, &context));
    }

    DWORD Eip() const {
        CONTEXT context{};
        context.ContextFlags = CONTEXT_CONTROL;
        SuspendThread(thread_);
        GetThreadContext(thread_, &context);
        ResumeThread(thread_);
        return context.Eip;
    }

    bool WaitUntilDone() const {
        for (int i = 0; i < 6000; ++i) {
            if (Eip() == reinterpret_cast<DWORD>(code_.At(0x307))) return true;
            Sleep(5);
        }
        return false;
    }

    std::atomic<DWORD> result{0};

  private:
    const CodeBlock& code_;
    void* handler_;
    HANDLE thread_;
};

using Request = LONG (*)(void** pointerVariable, void* replacement);

// One attach or detach while the parked thread is held at `at` with `eax`; then what the thread
// recorded when it ran to its end, or 0 when it never got there.
DWORD RequestWhileHeld(ParkedThread& parked, Request request, void** pointer, const void* at, DWORD eax) {
    parked.result = 0;
    EXPECT_EQ(BeginHookTransaction(), NO_ERROR);
    EXPECT_EQ(EnlistThread(parked.Handle()), NO_ERROR);
    parked.PlaceAt(at, eax);
    EXPECT_EQ(request(pointer, reinterpret_cast<void*>(&OtherReplacement)), NO_ERROR);
    EXPECT_EQ(CommitHookTransaction(), NO_ERROR);
    return parked.WaitUntilDone() ? parked.result.load() : 0;
}

uint8_t* Trampoline(void* pointer) { return static_cast<uint8_t*>(pointer); }

// xor eax,eax; inc eax (x4); ret: the first five bytes are four instructions.
const Bytes COUNT_TO_FOUR = {0x31, 0xC0, 0x40, 0x40, 0x40, 0x40, 0xC3};

TEST_F(HookEngine, HeldThreadInsideTheTargetMovesIntoTheTrampoline) {
    uint8_t* target = code.Place(0, COUNT_TO_FOUR);
    ParkedThread parked(code);
    ASSERT_EQ(parked.Eip(), reinterpret_cast<DWORD>(code.At(0x300)));
    void* pointer = target;

    // After xor and one inc.
    EXPECT_EQ(RequestWhileHeld(parked, &AttachHook, &pointer, target + 3, 1), 4u);
    EXPECT_EQ(target[0], 0xE9);
    // Back again: a thread inside the trampoline's copy, after xor and two incs, returns to the
    // restored target.
    EXPECT_EQ(RequestWhileHeld(parked, &DetachHook, &pointer, Trampoline(pointer) + 4, 2), 4u);
    EXPECT_EQ(Snapshot(target, COUNT_TO_FOUR.size()), COUNT_TO_FOUR);
}

// xor eax,eax; inc eax; inc eax; lea eax,[eax+1] (with SIB); inc eax; ret: the first five bytes
// run into an instruction that ends 8 bytes in, which the boundaries record as offset 0.
const Bytes EIGHT_BYTE_PROLOGUE = {0x31, 0xC0, 0x40, 0x40, 0x8D, 0x44, 0x20, 0x01, 0x40, 0xC3};

TEST_F(HookEngine, HeldThreadAtTheEntryOrAtTheJumpBackOfALongPrologue) {
    uint8_t* target = code.Place(0, EIGHT_BYTE_PROLOGUE);
    ParkedThread parked(code);
    void* pointer = target;

    // Just called.
    EXPECT_EQ(RequestWhileHeld(parked, &AttachHook, &pointer, target, 100), 4u);
    // About to jump back: the thread continues behind the moved bytes.
    EXPECT_EQ(RequestWhileHeld(parked, &DetachHook, &pointer, Trampoline(pointer) + 8, 10), 11u);
    EXPECT_EQ(Snapshot(target, EIGHT_BYTE_PROLOGUE.size()), EIGHT_BYTE_PROLOGUE);
}

// xor eax,eax; jnz +4 (never taken); inc eax (x4); ret. The jump is widened from 2 to 6 bytes in
// the trampoline, so from the inc on the trampoline's offsets run 4 bytes ahead of the target's:
// target 4 is trampoline 8, and the jump back at trampoline 9 stands for target 5.
const Bytes WIDENED_JUMP_PROLOGUE = {0x31, 0xC0, 0x75, 0x04, 0x40, 0x40, 0x40, 0x40, 0xC3};

TEST_F(HookEngine, HeldThreadBehindAWidenedJumpKeepsItsPlace) {
    uint8_t* target = code.Place(0, WIDENED_JUMP_PROLOGUE);
    ParkedThread parked(code);
    void* pointer = target;

    // At the first inc of the target: the inc after the widened jump in the trampoline.
    EXPECT_EQ(RequestWhileHeld(parked, &AttachHook, &pointer, target + 4, 10), 14u);
    ASSERT_EQ(Trampoline(pointer)[2], 0x0F); // the jump is widened
    // Back again from the trampoline's inc.
    EXPECT_EQ(RequestWhileHeld(parked, &DetachHook, &pointer, Trampoline(pointer) + 8, 10), 14u);
    // And from its jump back.
    ASSERT_EQ(AttachOne(&pointer, reinterpret_cast<void*>(&OtherReplacement)), NO_ERROR);
    EXPECT_EQ(RequestWhileHeld(parked, &DetachHook, &pointer, Trampoline(pointer) + 9, 10), 13u);
    EXPECT_EQ(Snapshot(target, WIDENED_JUMP_PROLOGUE.size()), WIDENED_JUMP_PROLOGUE);
}

TEST_F(HookEngine, HeldThreadIsResumedAfterAnAbort) {
    ParkedThread parked(code);
    ASSERT_EQ(BeginHookTransaction(), NO_ERROR);
    ASSERT_EQ(EnlistThread(parked.Handle()), NO_ERROR);
    EXPECT_EQ(SuspendThread(parked.Handle()), 1u); // held once by the transaction
    ResumeThread(parked.Handle());
    ASSERT_EQ(AbortHookTransaction(), NO_ERROR);
    EXPECT_EQ(SuspendThread(parked.Handle()), 0u);
    ResumeThread(parked.Handle());
}

// --- Wine's own libraries ----------------------------------------------------------------------

using CreateFileWFn = HANDLE(WINAPI*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
void* realCreateFileW = nullptr;
std::atomic<int> createFileCalls{0};

HANDLE WINAPI CountingCreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                  DWORD disposition, DWORD flags, HANDLE templateFile) {
    ++createFileCalls;
    return reinterpret_cast<CreateFileWFn>(realCreateFileW)(name, access, share, security, disposition, flags,
                                                            templateFile);
}

HANDLE OpenOwnExecutable(CreateFileWFn open) {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return open(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
}

TEST_F(HookEngine, CreateFileWOfKernel32) {
    auto* exported =
        reinterpret_cast<uint8_t*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CreateFileW"));
    ASSERT_NE(exported, nullptr);
    const Bytes before = Snapshot(exported, 16);
    const DWORD protection = Protection(exported);
    EXPECT_FALSE(protection &
                 (PAGE_READWRITE | PAGE_EXECUTE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_WRITECOPY))
        << "the library's code is writable: the check below would see nothing";
    realCreateFileW = exported;
    ASSERT_EQ(AttachOne(&realCreateFileW, reinterpret_cast<void*>(&CountingCreateFileW)), NO_ERROR);
    ASSERT_NE(realCreateFileW, exported);
    EXPECT_EQ(exported[0], 0xE9);
    EXPECT_EQ(Protection(exported), protection);

    createFileCalls = 0;
    HANDLE viaExport = OpenOwnExecutable(reinterpret_cast<CreateFileWFn>(exported));
    HANDLE viaImport = OpenOwnExecutable(&CreateFileW);
    HANDLE viaTrampoline = OpenOwnExecutable(reinterpret_cast<CreateFileWFn>(realCreateFileW));
    EXPECT_EQ(createFileCalls.load(), 2);
    for (HANDLE handle : {viaExport, viaImport, viaTrampoline}) {
        EXPECT_NE(handle, INVALID_HANDLE_VALUE);
        CloseHandle(handle);
    }

    ASSERT_EQ(DetachOne(&realCreateFileW, reinterpret_cast<void*>(&CountingCreateFileW)), NO_ERROR);
    EXPECT_EQ(realCreateFileW, exported);
    EXPECT_EQ(Snapshot(exported, 16), before);
    EXPECT_EQ(Protection(exported), protection);
    createFileCalls = 0;
    CloseHandle(OpenOwnExecutable(&CreateFileW));
    EXPECT_EQ(createFileCalls.load(), 0);
}

// The code of a function of a system library, which must still begin with the bytes the test
// relies on: on a Wine where it does not, the test fails and says what it found.
uint8_t* SystemFunction(const wchar_t* library, const char* name, const Bytes& expected) {
    HMODULE module = LoadLibraryW(library);
    auto* function = module ? reinterpret_cast<uint8_t*>(GetProcAddress(module, name)) : nullptr;
    if (function == nullptr) {
        ADD_FAILURE() << "this Wine has no " << name;
        return nullptr;
    }
    const Bytes found = Snapshot(function, expected.size());
    if (found != expected) {
        ADD_FAILURE() << "this Wine's " << name << " begins " << testing::PrintToString(found) << ", not "
                      << testing::PrintToString(expected) << ": find another function of that shape";
        return nullptr;
    }
    return function;
}

int __cdecl ReturnsMinusOne() { return -1; }

// kernel32's MapHInstLS_PN begins with a conditional short jump: test eax,eax; jz to its ret.
TEST_F(HookEngine, SystemFunctionBeginningWithAConditionalJump) {
    uint8_t* function = SystemFunction(L"kernel32.dll", "MapHInstLS_PN",
                                       {0x85, 0xC0, 0x74, 0x06, 0x50, 0xE8, 0x96, 0x49, 0x00, 0x00, 0xC3});
    ASSERT_NE(function, nullptr);
    const Bytes before = Snapshot(function, 11);
    void* pointer = function;
    ASSERT_EQ(AttachOne(&pointer, reinterpret_cast<void*>(&ReturnsMinusOne)), NO_ERROR);
    int viaTrampoline = 7, viaHook = 7;
    asm volatile("call *%1" : "=a"(viaTrampoline) : "r"(pointer), "a"(0) : "ecx", "edx", "memory");
    asm volatile("call *%1" : "=a"(viaHook) : "r"(function), "a"(0) : "ecx", "edx", "memory");
    EXPECT_EQ(viaTrampoline, 0);
    EXPECT_EQ(viaHook, -1);
    ASSERT_EQ(DetachOne(&pointer, reinterpret_cast<void*>(&ReturnsMinusOne)), NO_ERROR);
    EXPECT_EQ(Snapshot(function, 11), before);
}

// kernel32's SMapLS_IP_EBP_8 calls SMapLS within its first bytes: mov eax,[ebp+8]; call;
// mov [ebp+8],edx; ret. A pointer below 64 KB maps to a null segmented pointer.
TEST_F(HookEngine, SystemFunctionWithACallInItsFirstBytes) {
    uint8_t* function = SystemFunction(L"kernel32.dll", "SMapLS_IP_EBP_8", {0x8B, 0x45, 0x08, 0xE8});
    ASSERT_NE(function, nullptr);
    const Bytes before = Snapshot(function, 12);
    const uintptr_t callee = JumpDestination(function + 3);
    void* pointer = function;
    ASSERT_EQ(AttachOne(&pointer, reinterpret_cast<void*>(&ReturnsMinusOne)), NO_ERROR);
    EXPECT_EQ(static_cast<uint8_t*>(pointer)[3], 0xE8);
    EXPECT_EQ(JumpDestination(static_cast<uint8_t*>(pointer) + 3), callee);
    volatile DWORD frame[4] = {0, 0, 0x1234, 0};
    void* framePointer = const_cast<DWORD*>(frame);
    asm volatile("push %%ebp\n\tmov %1, %%ebp\n\tcall *%0\n\tpop %%ebp"
                 :
                 : "r"(pointer), "r"(framePointer)
                 : "eax", "ecx", "edx", "memory");
    EXPECT_EQ(frame[2], 0u);
    ASSERT_EQ(DetachOne(&pointer, reinterpret_cast<void*>(&ReturnsMinusOne)), NO_ERROR);
    EXPECT_EQ(Snapshot(function, 12), before);
}

// kernelbase's DebugBreak is a near jump: the copy must still reach its destination.
TEST_F(HookEngine, SystemFunctionThatIsANearJump) {
    uint8_t* function = SystemFunction(L"kernelbase.dll", "DebugBreak", {0xE9});
    ASSERT_NE(function, nullptr);
    const Bytes before = Snapshot(function, 5);
    const uintptr_t destination = JumpDestination(function);
    void* pointer = function;
    ASSERT_EQ(AttachOne(&pointer, reinterpret_cast<void*>(&ReturnsMinusOne)), NO_ERROR);
    const auto* trampoline = static_cast<const uint8_t*>(pointer);
    EXPECT_EQ(trampoline[0], 0xE9);
    EXPECT_EQ(JumpDestination(trampoline), destination);
    EXPECT_EQ(reinterpret_cast<NoArgFn>(function)(), -1);
    ASSERT_EQ(DetachOne(&pointer, reinterpret_cast<void*>(&ReturnsMinusOne)), NO_ERROR);
    EXPECT_EQ(Snapshot(function, 5), before);
}

// msvcrt's _chkesp begins jnz +1; ret: a return after three bytes leaves no room.
TEST_F(HookEngine, SystemFunctionTooShortToHook) {
    uint8_t* function = SystemFunction(L"msvcrt.dll", "_chkesp", {0x75, 0x01, 0xC3, 0x55});
    ASSERT_NE(function, nullptr);
    void* pointer = function;
    EXPECT_EQ(AttachOne(&pointer, reinterpret_cast<void*>(&ReturnsMinusOne)), ERROR_INVALID_BLOCK);
    EXPECT_EQ(pointer, function);
    EXPECT_EQ(Snapshot(function, 4), Bytes({0x75, 0x01, 0xC3, 0x55}));
}

} // namespace
