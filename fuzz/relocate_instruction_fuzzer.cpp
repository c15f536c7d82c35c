// Relocates arbitrary bytes as one x86 instruction. Source and destination are exactly as large
// as the relocator may touch, so that any access past them is a sanitizer error.

#include "hooking/instruction_relocator.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

struct Outcome {
    long length;
    int32_t growth;
    bool overflow;
    int written; // bytes of the destination the copy touched
    bool beyondReadable;
};

// The bytes of the destination that a relocation writes: it runs twice at the same address over
// two different fills, so a written byte shows whatever value it gets (a value equal to the
// fill would hide it otherwise).
int WrittenLength(uint8_t* destination, const std::vector<uint8_t>& source, RelocationResult& result) {
    std::fill_n(destination, MAX_RELOCATED_LENGTH, 0x11);
    result = RelocateInstruction(destination, source.data(), source.size());
    const std::vector<uint8_t> once(destination, destination + MAX_RELOCATED_LENGTH);
    std::fill_n(destination, MAX_RELOCATED_LENGTH, 0xEE);
    const RelocationResult again = RelocateInstruction(destination, source.data(), source.size());
    Check(again.nextSource == result.nextSource && again.growth == result.growth &&
          again.displacementOverflow == result.displacementOverflow);
    int written = 0;
    for (int i = 0; i < MAX_RELOCATED_LENGTH; ++i) {
        if (once[static_cast<size_t>(i)] != 0x11 || destination[i] != 0xEE) written = i + 1;
    }
    return written;
}

// Relocates from the source, reading at most all of its bytes, to two destinations.
Outcome Relocate(const std::vector<uint8_t>& source) {
    std::vector<uint8_t> first(MAX_RELOCATED_LENGTH), second(MAX_RELOCATED_LENGTH);
    RelocationResult a{}, b{};
    const int writtenFirst = WrittenLength(first.data(), source, a);
    const int writtenSecond = WrittenLength(second.data(), source, b);
    Check(a.nextSource != nullptr && a.nextSource == b.nextSource && a.beyondReadable == b.beyondReadable);
    Check(a.growth == b.growth || a.displacementOverflow || b.displacementOverflow);
    return {a.nextSource - source.data(), a.growth, a.displacementOverflow,
            std::max(writtenFirst, writtenSecond), a.beyondReadable};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> source(MAX_INSTRUCTION_LENGTH, 0xCC);
    std::copy_n(data, std::min<size_t>(size, source.size()), source.begin());
    const Outcome outcome = Relocate(source);
    Check(!outcome.beyondReadable);
    Check(outcome.length >= 1 && outcome.length <= MAX_INSTRUCTION_LENGTH);
    Check(outcome.written <= outcome.length + std::max(outcome.growth, 0));
    const bool widened = outcome.growth == 3 || outcome.growth == 4;
    Check(outcome.growth == 0 || widened || outcome.overflow);
    Check(!outcome.overflow || outcome.growth != 0);

    // A defined instruction is copied whole and reads nothing past its own bytes.
    const bool defined = outcome.written == outcome.length + (outcome.overflow ? 0 : outcome.growth);
    if (defined) {
        const std::vector<uint8_t> exact(source.begin(), source.begin() + outcome.length);
        const Outcome again = Relocate(exact);
        Check(!again.beyondReadable && again.length == outcome.length && again.written == outcome.written);
    }

    // Cut to the input's own bytes, the source either needs more or decodes as it did.
    const std::vector<uint8_t> input(source.begin(), source.begin() + std::min<size_t>(size, source.size()));
    if (!input.empty()) {
        const Outcome cut = Relocate(input);
        // Whether a displacement still fits depends on where the copies lie.
        const bool sameGrowth = cut.growth == outcome.growth || cut.overflow || outcome.overflow;
        Check(cut.beyondReadable ||
              (cut.length == outcome.length && cut.written == outcome.written && sameGrowth));
    }
    return 0;
}
