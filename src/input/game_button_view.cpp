/*
 * Keeps the set of buttons the game believes are held, fed by real reads. QueueReleases turns the
 * difference from the device's real state into up records, and DropReleases clears each button
 * once its record is delivered.
 */
#include "input/game_button_view.h"

void GameButtonView::Reset(const ButtonMask& buttons) {
    *this = GameButtonView{};
    buttons_ = buttons;
}

void GameButtonView::SawState(const ButtonMask& down) { down_ = down_ | (down & buttons_); }

void GameButtonView::SawRecord(const ButtonRecord& record, bool peeked) {
    // Stamped before the button test, so axis records also move the sequence on.
    Stamp(record.timeStamp, record.sequence);
    if (!buttons_.Test(record.offset)) return;
    const bool down = (record.data & 0x80) != 0;
    // A peeked record comes again with the next read: only its press is taken now.
    if (down || !peeked) down_.Set(record.offset, down);
}

void GameButtonView::Stamp(uint32_t timeStamp, uint32_t sequence) {
    // Sequence numbers wrap: compared as DirectInput's DISEQUENCE_COMPARE does.
    if (stamped_ && static_cast<int32_t>(sequence - lastSequence_) < 0) return;
    stamped_ = true;
    lastTimeStamp_ = timeStamp;
    lastSequence_ = sequence;
}

void GameButtonView::QueueReleases(const ButtonMask& realDown, uint32_t now) {
    pendingFirst_ = 0;
    pendingCount_ = 0;
    (down_ & ~realDown).ForEach([&](size_t offset) {
        pending_[pendingCount_++] = static_cast<uint8_t>(offset);
    });
    releaseTimeStamp_ = stamped_ ? lastTimeStamp_ : now;
    // All queued releases share this number; lastSequence_ itself stays, so a real record numbered
    // the same still passes Stamp.
    releaseSequence_ = lastSequence_ + 1;
}

ButtonRecord GameButtonView::PendingRelease(size_t index) const {
    // The index is unchecked and must be below PendingReleases().
    return {pending_[pendingFirst_ + index], 0, releaseTimeStamp_, releaseSequence_};
}

void GameButtonView::DropReleases(size_t count) {
    for (size_t i = 0; i < count && pendingFirst_ < pendingCount_; ++i)
        down_.Set(pending_[pendingFirst_++], false);
}
