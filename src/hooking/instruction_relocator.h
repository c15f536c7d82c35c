#pragma once

// Copies one 32-bit x86 instruction to another address, correcting its relative operand so
// that the copy reaches the same absolute destination. Short jumps are widened to their
// 32-bit forms on the way. No Windows header: this builds natively for fuzzing.

#include <cstddef>
#include <cstdint>

struct RelocationResult {
    // Where the next source instruction starts; null when the source was null.
    const uint8_t* nextSource;
    // How many bytes longer the copy is than the source: 3 or 4 for a widened short jump.
    // When a 1- or 2-byte relative displacement no longer fits at the destination it is 3 or 2
    // (negated for the branches that are never widened) and displacementOverflow is set.
    int32_t growth;
    // The copy holds a truncated displacement and would branch elsewhere: it must not be used.
    // Loop-type jumps and short jumps under the operand-size override (whose widened form is a
    // 16-bit branch) are never widened: they keep their 8-bit displacement.
    bool displacementOverflow = false;
    // The instruction needs bytes past the readable ones: nothing past them was read, and
    // neither the length nor the copy can be used.
    bool beyondReadable = false;
};

// The most bytes an instruction may occupy; a longer run of prefixes is treated as undefined.
inline constexpr int MAX_INSTRUCTION_LENGTH = 15;
// Room the destination must offer: the longest instruction plus the widest growth.
inline constexpr int MAX_RELOCATED_LENGTH = MAX_INSTRUCTION_LENGTH + 4;

// Reads at most MAX_INSTRUCTION_LENGTH bytes from the source, and never more than `readable`,
// and writes at most MAX_RELOCATED_LENGTH bytes to the destination. Prefixes and escape bytes
// before an undefined opcode are copied; the undefined byte itself is not. A null source gives a
// null next source.
RelocationResult RelocateInstruction(uint8_t* destination, const uint8_t* source,
                                     std::size_t readable = MAX_INSTRUCTION_LENGTH);
