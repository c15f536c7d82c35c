#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// One bit for each of the first 256 offsets of a device's data: the offsets that hold a button
// (a key, a mouse button), or the buttons held down. Four words, so that a keyboard's whole
// state is compared in four steps.
class ButtonMask {
  public:
    static constexpr size_t SIZE = 256;

    bool Test(size_t offset) const {
        return offset < SIZE && (words_[offset / 64] >> (offset % 64) & 1) != 0;
    }
    void Set(size_t offset, bool down = true) {
        if (offset >= SIZE) return;
        const uint64_t bit = uint64_t{1} << (offset % 64);
        words_[offset / 64] = down ? words_[offset / 64] | bit : words_[offset / 64] & ~bit;
    }
    bool Any() const { return (words_[0] | words_[1] | words_[2] | words_[3]) != 0; }

    ButtonMask operator&(const ButtonMask& other) const {
        return Combine(other, [](auto a, auto b) { return a & b; });
    }
    ButtonMask operator|(const ButtonMask& other) const {
        return Combine(other, [](auto a, auto b) { return a | b; });
    }
    ButtonMask operator^(const ButtonMask& other) const {
        return Combine(other, [](auto a, auto b) { return a ^ b; });
    }
    ButtonMask operator~() const {
        ButtonMask result;
        for (size_t i = 0; i < 4; ++i) result.words_[i] = ~words_[i];
        return result;
    }
    bool operator==(const ButtonMask&) const = default;

    // Calls `visit` with each offset whose bit is set, lowest first.
    template <typename Visit>
    void ForEach(Visit&& visit) const {
        for (size_t i = 0; i < 4; ++i) {
            for (uint64_t word = words_[i]; word != 0; word &= word - 1)
                visit(i * 64 + static_cast<size_t>(std::countr_zero(word)));
        }
    }

    // The buttons a state shows down: bit n is the top bit of byte n (DirectInput's "down"), for
    // the first 256 bytes of `size`.
    static ButtonMask OfState(const uint8_t* state, size_t size) {
        ButtonMask mask;
        const size_t bytes = size < SIZE ? size : SIZE;
        size_t offset = 0;
        for (; offset + 8 <= bytes; offset += 8) {
            uint64_t word;
            std::memcpy(&word, state + offset, 8);
            mask.words_[offset / 64] |= uint64_t{PackTopBits(word)} << (offset % 64);
        }
        for (; offset < bytes; ++offset)
            if (state[offset] & 0x80) mask.Set(offset);
        return mask;
    }

  private:
    template <typename Operation>
    ButtonMask Combine(const ButtonMask& other, Operation operation) const {
        ButtonMask result;
        for (size_t i = 0; i < 4; ++i) result.words_[i] = operation(words_[i], other.words_[i]);
        return result;
    }

    // The top bit of each byte of a little-endian word, byte n as bit n: each byte's bit moved
    // to the bottom, then one multiply gathers the eight into the top byte without carries.
    static uint8_t PackTopBits(uint64_t word) {
        const uint64_t bits = (word >> 7) & 0x0101010101010101;
        return static_cast<uint8_t>((bits * 0x0102040810204080) >> 56);
    }

    uint64_t words_[4] = {};
};
