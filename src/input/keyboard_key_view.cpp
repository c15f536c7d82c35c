#include "input/keyboard_key_view.h"

namespace {

// A stamp from a minute before its read is not an event's of this read.
constexpr uint32_t STAMP_AGE_LIMIT_MS = 60000;

} // namespace

void KeyboardKeyView::Reset(const std::array<uint8_t, ButtonMask::SIZE>& keyAt, uint32_t now) {
    *this = KeyboardKeyView{};
    keyAt_ = keyAt;
    offsetOf_.fill(ButtonMask::SIZE);
    for (size_t offset = 0; offset < keyAt.size(); ++offset) {
        if (keyAt[offset] == 0) continue;
        keys_.Set(offset);
        offsetOf_[keyAt[offset]] = static_cast<uint16_t>(offset);
    }
    lastRead_ = now;
}

std::optional<KeyChange> KeyboardKeyView::Record(const ButtonRecord& record, uint32_t now) {
    // Records come in sequence: an older one was seen already (a peek shows records again).
    // Simultaneous events share a number, so an equal one is taken, and the key's own state
    // tells whether it changes anything.
    if (sequenced_ && static_cast<int32_t>(record.sequence - lastSequence_) < 0) return std::nullopt;
    sequenced_ = true;
    lastSequence_ = record.sequence;
    if (!keys_.Test(record.offset)) return std::nullopt;
    const bool down = (record.data & 0x80) != 0;
    if (down_.Test(record.offset) == down) return std::nullopt;
    down_.Set(record.offset, down);
    const uint32_t age = now - record.timeStamp;
    const KeyEventTime time = static_cast<int32_t>(age) >= 0 && age < STAMP_AGE_LIMIT_MS
                                  ? KeyEventTime{record.timeStamp, record.timeStamp}
                                  : KeyEventTime{lastRead_, now};
    return KeyChange{keyAt_[record.offset], down, time};
}
