#pragma once

#include "input/button_mask.h"

#include <array>
#include <cstddef>
#include <cstdint>

// A buffered record as DirectInput hands it out: the object's offset in the game's data
// format, its data (a button: 0x80 down, 0 up), time stamp and sequence number.
struct ButtonRecord {
    uint32_t offset = 0;
    uint32_t data = 0;
    uint32_t timeStamp = 0;
    uint32_t sequence = 0;
};

// What the game has been shown of one device's buttons (keys, mouse buttons: the push buttons
// of its data format), and the releases it is owed once blanked reads have hidden some. A
// button counts as down for the game from any of its reads that showed it down (a state, a
// record, a record only peeked at) until a record it read showed it up: an extra release is
// harmless, a missing one leaves the game holding a key. Axes and everything else are not
// followed, so no release ever moves one.
class GameButtonView {
  public:
    // A new data format, with the offsets of its push buttons; nothing shown yet.
    void Reset(const ButtonMask& buttons);

    // Real data that reached the game.
    void SawState(const ButtonMask& down);
    void SawRecord(const ButtonRecord& record, bool peeked);
    // Any real record of the device, the game's or one the blanking dropped: the releases are
    // stamped after the last of them.
    void Stamp(uint32_t timeStamp, uint32_t sequence);

    // The device's real state after blanked reads: every button the game holds down that is up
    // now is owed a release (replacing those still owed), stamped with the last time stamp and
    // the next sequence number, or `now` before any record.
    void QueueReleases(const ButtonMask& realDown, uint32_t now);
    size_t PendingReleases() const { return pendingCount_ - pendingFirst_; }
    ButtonRecord PendingRelease(size_t index) const;
    // The first `count` owed releases reached the game (or it flushed them): it holds them up.
    void DropReleases(size_t count);

  private:
    ButtonMask buttons_;
    ButtonMask down_;
    std::array<uint8_t, ButtonMask::SIZE> pending_{};
    size_t pendingFirst_ = 0;
    size_t pendingCount_ = 0;
    bool stamped_ = false;
    uint32_t lastTimeStamp_ = 0;
    uint32_t lastSequence_ = 0;
    uint32_t releaseTimeStamp_ = 0;
    uint32_t releaseSequence_ = 0;
};
