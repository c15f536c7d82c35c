#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Sees every byte that anyone but the game changes in the game's data region (the range that
// holds every edition's addresses, tests/support/game_memory.h): a copy of the region as the
// game last left it, which the game's own stores keep up to date. A comparison reports each
// run of bytes that differs from the copy as one "memory_write" line and takes it into the
// copy, so each change is reported once.
class RegionWatch {
  public:
    RegionWatch();

    std::uint32_t Begin() const { return begin_; }
    std::uint32_t End() const { return begin_ + static_cast<std::uint32_t>(copy_.size()); }

    // The frame the reports name (0 before the first).
    void SetFrame(int frame) { frame_ = frame; }

    // Compares the whole region; `when` names the moment in the report.
    void Compare(const char* when);
    // Compares the bytes the game is about to store to, so that its store cannot hide a
    // change someone else made there.
    void CompareRange(std::uint32_t address, std::size_t size, const char* when);
    // The game stored these bytes itself.
    void Record(std::uint32_t address, std::size_t size);

  private:
    void CompareReadable(std::uint32_t from, std::uint32_t to, const char* when, int& runs);

    std::uint32_t begin_;
    int frame_ = 0;
    std::vector<std::uint8_t> copy_;
};
