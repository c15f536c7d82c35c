#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// When a source saw a key change, in milliseconds of the system's tick count (which wraps): a
// source that hears of each event gives its one instant; a source that only looks now and then
// gives the span since it last looked.
struct KeyEventTime {
    uint32_t earliest = 0;
    uint32_t latest = 0;
};

// Tells the presses of each key apart when several sources report them, each sooner or later
// than the others and each seeing all of them or only some: the game window's key messages and
// every DirectInput keyboard the game reads. A press counts once, for the first source that
// reports it. Another source's report of the same press is its down during the press or within
// TOLERANCE_MS of it (the sources stamp one event a few milliseconds apart, far more on a
// loaded or emulated machine).
// Keys are DirectInput key codes (scan codes, 0x80 for the extended ones), the same for every
// source. Each source reports its own presses in order, and a down from a source that saw the
// previous press is a new press (its release was not reported). Not thread-safe: the caller
// holds one lock around every call.
class KeyPressArbiter {
  public:
    static constexpr unsigned MAX_SOURCES = 8;
    static constexpr uint32_t TOLERANCE_MS = 1000;
    // How long a press whose release no source reported is still taken for the one another
    // source reports: past that, another source's down is a press of its own.
    static constexpr uint32_t OPEN_PRESS_MS = 3000;

    // No source has typed the press's character; or the press is no longer kept, so which one
    // did is not known.
    static constexpr unsigned NO_TYPIST = MAX_SOURCES;
    static constexpr unsigned UNKNOWN_TYPIST = MAX_SOURCES + 1;

    struct Verdict {
        bool fresh = false; // no source reported this press before
        uint32_t press = 0; // the press it is, among the key's (0: none)
    };

    // A down of `key` seen by `source` (below MAX_SOURCES).
    Verdict Down(uint8_t key, unsigned source, KeyEventTime time);
    void Up(uint8_t key, unsigned source, KeyEventTime time);

    // Which source typed a press's character (so that it is typed once, by the first source
    // that has it).
    unsigned Typist(uint8_t key, uint32_t press);
    void SetTypist(uint8_t key, uint32_t press, unsigned source);
    // A source that goes away: a new source under its number takes only the presses after it.
    void ForgetSource(unsigned source);

  private:
    static constexpr size_t HISTORY = 8;

    struct Press {
        uint32_t id = 0; // 0: an empty slot; ids grow with each press of the key
        uint32_t startEarliest = 0;
        uint32_t startLatest = 0;
        uint32_t end = 0; // the latest time its release can have been, once one source saw it
        bool open = false;
        uint8_t typist = NO_TYPIST;
        uint32_t seenBy = 0; // one bit per source
    };

    struct Key {
        std::array<Press, HISTORY> presses; // a ring, the oldest at `next`
        size_t next = 0;
        uint32_t lastId = 0;
        std::array<uint32_t, MAX_SOURCES> cursor{}; // the last press each source reported
    };

    Press* Find(Key& key, uint32_t id);

    std::array<Key, 256> keys_{};
};
