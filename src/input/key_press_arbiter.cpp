#include "input/key_press_arbiter.h"

namespace {

// Tick counts wrap after 49 days: a difference read as signed orders two times up to 24 days
// apart.
bool Before(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

} // namespace

KeyPressArbiter::Press* KeyPressArbiter::Find(Key& key, uint32_t id) {
    if (id == 0) return nullptr;
    for (Press& press : key.presses)
        if (press.id == id) return &press;
    return nullptr;
}

KeyPressArbiter::Verdict KeyPressArbiter::Down(uint8_t code, unsigned source, KeyEventTime time) {
    if (source >= MAX_SOURCES) return {};
    Key& key = keys_[code];
    const uint32_t bit = uint32_t{1} << source;
    // The presses this source has not reported yet, oldest first: the first one this down can
    // belong to is the one it reports.
    for (size_t i = 0; i < HISTORY; ++i) {
        Press& press = key.presses[(key.next + i) % HISTORY];
        if (press.id == 0 || press.id <= key.cursor[source]) continue;
        const uint32_t end = press.open ? press.startLatest + OPEN_PRESS_MS : press.end;
        // Over before this down: a press this source missed.
        if (Before(end + TOLERANCE_MS, time.earliest)) continue;
        // Begun after it: this down is a press no other source reported.
        if (Before(time.latest + TOLERANCE_MS, press.startEarliest)) break;
        press.seenBy |= bit;
        key.cursor[source] = press.id;
        return {false, press.id};
    }
    // A new press. The source's previous one is over, whether or not it reported the release.
    if (Press* previous = Find(key, key.cursor[source]);
        previous && previous->open && previous->seenBy & bit) {
        previous->open = false;
        previous->end = time.latest;
    }
    Press& press = key.presses[key.next];
    key.next = (key.next + 1) % HISTORY;
    press = {++key.lastId, time.earliest, time.latest, 0, true, NO_TYPIST, bit};
    key.cursor[source] = press.id;
    return {true, press.id};
}

void KeyPressArbiter::Up(uint8_t code, unsigned source, KeyEventTime time) {
    if (source >= MAX_SOURCES) return;
    Key& key = keys_[code];
    Press* press = Find(key, key.cursor[source]);
    if (press == nullptr || !(press->seenBy & (uint32_t{1} << source))) return;
    if (press->open) {
        press->open = false;
        press->end = time.latest;
    } else if (Before(time.latest, press->end)) {
        press->end = time.latest;
    }
}

unsigned KeyPressArbiter::Typist(uint8_t code, uint32_t id) {
    const Press* press = Find(keys_[code], id);
    return press == nullptr ? UNKNOWN_TYPIST : press->typist;
}

void KeyPressArbiter::SetTypist(uint8_t code, uint32_t id, unsigned source) {
    if (Press* press = Find(keys_[code], id); press != nullptr && source < MAX_SOURCES)
        press->typist = static_cast<uint8_t>(source);
}

void KeyPressArbiter::ForgetSource(unsigned source) {
    if (source >= MAX_SOURCES) return;
    for (Key& key : keys_) key.cursor[source] = key.lastId;
}
