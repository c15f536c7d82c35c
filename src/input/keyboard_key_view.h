#pragma once

#include "input/button_mask.h"
#include "input/game_button_view.h"
#include "input/key_press_arbiter.h"

#include <array>
#include <cstdint>
#include <optional>

// A key of a DirectInput keyboard going down or up, by DirectInput key code.
struct KeyChange {
    uint8_t key = 0;
    bool down = false;
    KeyEventTime time;
};

// The keys one DirectInput keyboard has shown in the game's reads of it (the real data, also
// while the game is shown blank data), as changes for the menu. Records give every press with
// its time: once the game reads records, its state reads add nothing. A state only shows the
// presses it happens to catch, each at some time since the previous read. A record is taken
// once, however often peeks show it.
class KeyboardKeyView {
  public:
    // The data format's keys: the key code at each button offset (0 for none). `now`: the
    // device's first reads show changes since then.
    void Reset(const std::array<uint8_t, ButtonMask::SIZE>& keyAt, uint32_t now);

    // A real record of a read at `now`; a stamp that cannot be the event's (later than the
    // read, or a minute older) counts as a time since the previous read.
    std::optional<KeyChange> Record(const ButtonRecord& record, uint32_t now);
    // The game itself reads records from the device.
    void GameReadsRecords() { recordsRead_ = true; }
    // A real state read at `now`: calls `change` with each key it shows changed.
    template <typename Change>
    void State(const ButtonMask& down, uint32_t now, Change&& change) {
        if (recordsRead_) return;
        const ButtonMask changed = (down ^ down_) & keys_;
        down_ = (down_ & ~keys_) | (down & keys_);
        changed.ForEach([&](size_t offset) {
            change(KeyChange{keyAt_[offset], down.Test(offset), KeyEventTime{lastRead_, now}});
        });
    }
    // A read of the device ended at `now`.
    void Read(uint32_t now) { lastRead_ = now; }

    bool KeyDown(uint8_t key) const {
        return offsetOf_[key] < ButtonMask::SIZE && down_.Test(offsetOf_[key]);
    }

  private:
    std::array<uint8_t, ButtonMask::SIZE> keyAt_{};
    std::array<uint16_t, ButtonMask::SIZE> offsetOf_{};
    ButtonMask keys_;
    ButtonMask down_;
    bool recordsRead_ = false;
    bool sequenced_ = false;
    uint32_t lastSequence_ = 0;
    uint32_t lastRead_ = 0;
};
