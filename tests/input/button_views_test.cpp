// What the game was shown of a device's buttons and the releases it is owed; the key changes a
// keyboard's reads show the menu; the masks both are made of.

#include "input/button_mask.h"
#include "input/game_button_view.h"
#include "input/keyboard_key_view.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

constexpr uint32_t W = 0x11;
constexpr uint32_t S = 0x1F;
constexpr uint32_t AXIS = 0x40; // an offset the format holds no button at

ButtonMask Mask(std::initializer_list<size_t> offsets) {
    ButtonMask mask;
    for (const size_t offset : offsets) mask.Set(offset);
    return mask;
}

std::vector<size_t> Offsets(const ButtonMask& mask) {
    std::vector<size_t> offsets;
    mask.ForEach([&](size_t offset) { offsets.push_back(offset); });
    return offsets;
}

TEST(ButtonMask, StateBitsAreEachBytesTopBit) {
    std::mt19937 random(35);
    for (const size_t size : {size_t{0}, size_t{5}, size_t{16}, size_t{20}, size_t{256}, size_t{272}}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> state(size);
        for (auto& byte : state) byte = static_cast<uint8_t>(random());
        const ButtonMask mask = ButtonMask::OfState(state.data(), state.size());
        for (size_t offset = 0; offset < ButtonMask::SIZE; ++offset)
            EXPECT_EQ(mask.Test(offset), offset < size && (state[offset] & 0x80) != 0) << offset;
    }
    EXPECT_EQ(Offsets(Mask({255, 0, 64, 63})), (std::vector<size_t>{0, 63, 64, 255}));
    EXPECT_FALSE(Mask({256}).Any());
}

ButtonRecord Record(uint32_t offset, uint32_t data, uint32_t time, uint32_t sequence) {
    return {offset, data, time, sequence};
}

class GameButtons : public testing::Test {
  protected:
    void SetUp() override { view.Reset(Mask({W, S})); }

    std::vector<uint32_t> Owed() const {
        std::vector<uint32_t> owed;
        for (size_t i = 0; i < view.PendingReleases(); ++i) {
            const ButtonRecord release = view.PendingRelease(i);
            EXPECT_EQ(release.data, 0u);
            owed.push_back(release.offset);
        }
        return owed;
    }

    GameButtonView view;
};

TEST_F(GameButtons, ReleasesAreOwedForWhatTheGameHoldsDownAndIsUpNow) {
    const struct {
        const char* name;
        std::vector<ButtonRecord> read;   // records the game read
        std::vector<ButtonRecord> peeked; // records it only peeked at
        ButtonMask stateShown;            // a state it read
        ButtonMask realDown;              // the device after the menu
        std::vector<uint32_t> owed;
    } cases[] = {
        {"held through the menu, released in it", {Record(W, 0x80, 10, 1)}, {}, {}, {}, {W}},
        {"held through the menu and still held", {Record(W, 0x80, 10, 1)}, {}, {}, Mask({W}), {}},
        {"pressed and released before the menu",
         {Record(W, 0x80, 10, 1), Record(W, 0, 20, 2)},
         {},
         {},
         {},
         {}},
        {"shown down by a state only", {}, {}, Mask({W}), {}, {W}},
        {"shown down in a peek only", {}, {Record(W, 0x80, 10, 1)}, {}, {}, {W}},
        {"a peeked release is not the game's yet",
         {Record(W, 0x80, 10, 1)},
         {Record(W, 0, 20, 2)},
         {},
         {},
         {W}},
        {"two keys, one still held",
         {Record(W, 0x80, 10, 1), Record(S, 0x80, 11, 2)},
         {},
         {},
         Mask({S}),
         {W}},
        {"not a button of the format", {Record(AXIS, 0x80, 10, 1)}, {}, Mask({AXIS}), {}, {}},
        {"pressed in the menu (never shown) and held", {}, {}, {}, Mask({W}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view.Reset(Mask({W, S}));
        for (const ButtonRecord& record : c.read) view.SawRecord(record, false);
        for (const ButtonRecord& record : c.peeked) view.SawRecord(record, true);
        view.SawState(c.stateShown);
        view.QueueReleases(c.realDown, 5000);
        EXPECT_EQ(Owed(), c.owed);
    }
}

// Stamped after the last record the device gave, the game's or one the blanking dropped: the
// same time stamp, the next sequence number; before any record, the time given.
TEST_F(GameButtons, ReleasesFollowTheLastRecords) {
    view.QueueReleases({}, 5000);
    view.SawState(Mask({W}));
    view.QueueReleases({}, 5000);
    ASSERT_EQ(view.PendingReleases(), 1u);
    EXPECT_EQ(view.PendingRelease(0).timeStamp, 5000u);

    view.SawRecord(Record(W, 0x80, 100, 7), false);
    view.Stamp(140, 9);
    view.Stamp(120, 8); // older: taken out of turn, not the last
    view.QueueReleases({}, 5000);
    const ButtonRecord release = view.PendingRelease(0);
    EXPECT_EQ(release.offset, W);
    EXPECT_EQ(release.timeStamp, 140u);
    EXPECT_EQ(release.sequence, 10u);

    // Sequence numbers wrap.
    for (const uint32_t sequence : {0x70000000u, 0xE0000000u, 0xFFFFFFFFu, 0u})
        view.Stamp(sequence >> 24, sequence);
    view.QueueReleases({}, 5000);
    EXPECT_EQ(view.PendingRelease(0).sequence, 1u);
    EXPECT_EQ(view.PendingRelease(0).timeStamp, 0u);
}

TEST_F(GameButtons, DeliveredReleasesAreTheGamesAndTheRestStayOwed) {
    view.SawRecord(Record(W, 0x80, 10, 1), false);
    view.SawRecord(Record(S, 0x80, 11, 2), false);
    view.QueueReleases({}, 5000);
    EXPECT_EQ(Owed(), (std::vector<uint32_t>{W, S}));
    view.DropReleases(1);
    EXPECT_EQ(Owed(), std::vector<uint32_t>{S});
    // Another menu before the rest reached the game: owed again from what it holds.
    view.QueueReleases({}, 5000);
    EXPECT_EQ(Owed(), std::vector<uint32_t>{S});
    // S is held again by then: the owed release would be wrong now.
    view.QueueReleases(Mask({S}), 5000);
    EXPECT_TRUE(Owed().empty());
    view.DropReleases(5);
    view.QueueReleases({}, 5000);
    EXPECT_EQ(Owed(), std::vector<uint32_t>{S});
    view.DropReleases(5);
    view.QueueReleases({}, 5000);
    EXPECT_TRUE(Owed().empty());
}

std::array<uint8_t, ButtonMask::SIZE> Keys(std::initializer_list<std::pair<size_t, uint8_t>> keys) {
    std::array<uint8_t, ButtonMask::SIZE> keyAt{};
    for (const auto& [offset, key] : keys) keyAt[offset] = key;
    return keyAt;
}

struct Change {
    uint8_t key;
    bool down;
    uint32_t earliest;
    uint32_t latest;
    bool operator==(const Change&) const = default;
};

void PrintTo(const Change& c, std::ostream* out) {
    *out << "key " << int{c.key} << (c.down ? " down " : " up ") << c.earliest << ".." << c.latest;
}

class KeyboardKeys : public testing::Test {
  protected:
    // A format with F1 at offset 0 and F8 at offset 9 (a game's own layout); offset 5 is a
    // button of no key.
    void SetUp() override { view.Reset(Keys({{0, 0x3B}, {9, 0x42}}), 1000); }

    std::vector<Change> Records(std::initializer_list<ButtonRecord> records, uint32_t now) {
        std::vector<Change> changes;
        for (const ButtonRecord& record : records)
            if (const auto change = view.Record(record, now))
                changes.push_back({change->key, change->down, change->time.earliest, change->time.latest});
        view.Read(now);
        return changes;
    }
    std::vector<Change> State(std::initializer_list<size_t> down, uint32_t now) {
        std::vector<Change> changes;
        view.State(Mask(down), now, [&](const KeyChange& change) {
            changes.push_back({change.key, change.down, change.time.earliest, change.time.latest});
        });
        view.Read(now);
        return changes;
    }

    KeyboardKeyView view;
};

TEST_F(KeyboardKeys, RecordsShowEachChangeOnceAtItsStamp) {
    EXPECT_EQ(Records({Record(0, 0x80, 1100, 1), Record(5, 0x80, 1101, 2), Record(0, 0, 1120, 3)}, 1200),
              (std::vector<Change>{{0x3B, true, 1100, 1100}, {0x3B, false, 1120, 1120}}));
    // Peeked, then read: taken once.
    EXPECT_EQ(Records({Record(9, 0x80, 1300, 4)}, 1310), (std::vector<Change>{{0x42, true, 1300, 1300}}));
    EXPECT_TRUE(Records({Record(9, 0x80, 1300, 4), Record(9, 0x80, 1300, 4)}, 1320).empty());
    EXPECT_TRUE(view.KeyDown(0x42));
    EXPECT_FALSE(view.KeyDown(0x3B));
    // A stamp that cannot be the event's: since the previous read.
    EXPECT_EQ(Records({Record(9, 0, 999999, 5)}, 1400), (std::vector<Change>{{0x42, false, 1320, 1400}}));
    EXPECT_EQ(Records({Record(9, 0x80, 1400 - 70000, 6)}, 1500),
              (std::vector<Change>{{0x42, true, 1400, 1500}}));
}

TEST_F(KeyboardKeys, StatesShowChangesSinceThePreviousReadUntilTheGameReadsRecords) {
    EXPECT_EQ(State({0}, 1016), (std::vector<Change>{{0x3B, true, 1000, 1016}}));
    EXPECT_TRUE(State({0, 5}, 1033).empty());
    EXPECT_EQ(State({9}, 1050), (std::vector<Change>{{0x3B, false, 1033, 1050}, {0x42, true, 1033, 1050}}));
    view.GameReadsRecords();
    EXPECT_TRUE(State({}, 1066).empty());
    EXPECT_TRUE(view.KeyDown(0x42));
}

} // namespace
