// Presses of one key reported by the window's messages and by DirectInput keyboards, sooner or
// later, in every order: each press is fresh once.

#include "input/key_press_arbiter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint8_t F8 = 0x42;
constexpr unsigned WINDOW = 0;
constexpr unsigned KEYBOARD = 1;
constexpr unsigned OTHER_KEYBOARD = 2;

// One report: a source's down or up of F8, at an instant or over a span.
struct Report {
    unsigned source;
    bool down;
    uint32_t earliest;
    uint32_t latest;
};

Report Down(unsigned source, uint32_t at) { return {source, true, at, at}; }
Report Up(unsigned source, uint32_t at) { return {source, false, at, at}; }
// A keyboard read by state: it saw the change some time since its previous read.
Report DownSince(unsigned source, uint32_t previousRead, uint32_t read) {
    return {source, true, previousRead, read};
}
Report UpSince(unsigned source, uint32_t previousRead, uint32_t read) {
    return {source, false, previousRead, read};
}

// The reports that were fresh presses, by position.
std::vector<size_t> FreshPresses(KeyPressArbiter& arbiter, const std::vector<Report>& reports) {
    std::vector<size_t> fresh;
    for (size_t i = 0; i < reports.size(); ++i) {
        const Report& r = reports[i];
        if (r.down) {
            if (arbiter.Down(F8, r.source, {r.earliest, r.latest}).fresh) fresh.push_back(i);
        } else {
            arbiter.Up(F8, r.source, {r.earliest, r.latest});
        }
    }
    return fresh;
}

TEST(KeyPressArbiter, EachPressIsFreshOnceWhicheverSourceReportsItFirst) {
    // Under Wine a keyboard's stamp of a key comes 1 to 4 ms after the message's.
    const struct {
        std::string name;
        std::vector<Report> reports;
        std::vector<size_t> fresh;
    } cases[] = {
        {"the window alone",
         {Down(WINDOW, 100), Up(WINDOW, 180), Down(WINDOW, 300), Up(WINDOW, 350)},
         {0, 2}},
        {"a keyboard alone (an exclusive one)",
         {Down(KEYBOARD, 102), Up(KEYBOARD, 182), Down(KEYBOARD, 302), Up(KEYBOARD, 352)},
         {0, 2}},
        {"the window first",
         {Down(WINDOW, 100), Up(WINDOW, 180), Down(KEYBOARD, 102), Up(KEYBOARD, 182)},
         {0}},
        {"the keyboard first",
         {Down(KEYBOARD, 102), Up(KEYBOARD, 182), Down(WINDOW, 100), Up(WINDOW, 180)},
         {0}},
        {"interleaved", {Down(KEYBOARD, 102), Down(WINDOW, 100), Up(WINDOW, 180), Up(KEYBOARD, 182)}, {0}},
        {"a tap shorter than the stamps' distance",
         {Down(WINDOW, 100), Up(WINDOW, 100), Down(KEYBOARD, 104), Up(KEYBOARD, 104)},
         {0}},
        {"two taps 5 ms apart, the window's messages first",
         {Down(WINDOW, 100), Up(WINDOW, 101), Down(WINDOW, 106), Up(WINDOW, 107), Down(KEYBOARD, 103),
          Up(KEYBOARD, 104), Down(KEYBOARD, 109), Up(KEYBOARD, 110)},
         {0, 2}},
        {"two taps, each source first for one",
         {Down(KEYBOARD, 103), Up(KEYBOARD, 104), Down(WINDOW, 100), Up(WINDOW, 101), Down(WINDOW, 106),
          Up(WINDOW, 107), Down(KEYBOARD, 109), Up(KEYBOARD, 110)},
         {0, 4}},
        {"a keyboard read by state catches the press late",
         {Down(WINDOW, 100), DownSince(KEYBOARD, 90, 116), Up(WINDOW, 180), UpSince(KEYBOARD, 166, 182)},
         {0}},
        {"a keyboard read by state sees the press first",
         {DownSince(KEYBOARD, 90, 116), Down(WINDOW, 100), UpSince(KEYBOARD, 166, 182), Up(WINDOW, 180)},
         {0}},
        {"a state read misses a tap, then sees the next press",
         {Down(WINDOW, 100), Up(WINDOW, 105), Down(WINDOW, 700), DownSince(KEYBOARD, 690, 716),
          Up(WINDOW, 780)},
         {0, 2}},
        {"two keyboards and the window",
         {Down(KEYBOARD, 102), Down(OTHER_KEYBOARD, 103), Down(WINDOW, 100), Up(WINDOW, 150),
          Up(KEYBOARD, 152), Up(OTHER_KEYBOARD, 153)},
         {0}},
        // A source's own down after a down is a new press (a message sent without its key-up).
        {"downs without ups", {Down(WINDOW, 100), Down(WINDOW, 101), Down(WINDOW, 102)}, {0, 1, 2}},
        {"the other source reports the first of three downs without ups",
         {Down(WINDOW, 100), Down(WINDOW, 101), Down(KEYBOARD, 103), Down(KEYBOARD, 104)},
         {0, 1}},
        // A press no source released stops being one the other source can report.
        {"an unreleased press long ago", {Down(WINDOW, 100), Down(KEYBOARD, 10000)}, {0, 1}},
        {"presses two seconds apart", {Down(WINDOW, 100), Up(WINDOW, 150), Down(KEYBOARD, 2150)}, {0, 2}},
        // The tick count wraps after 49 days.
        {"across the tick count's wrap",
         {Down(WINDOW, 0xFFFFFFF0u), Up(WINDOW, 0x40), Down(KEYBOARD, 0xFFFFFFF3u), Up(KEYBOARD, 0x42),
          Down(KEYBOARD, 0x1000), Down(WINDOW, 0xFFE)},
         {0, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyPressArbiter arbiter;
        EXPECT_EQ(FreshPresses(arbiter, c.reports), c.fresh);
    }
}

TEST(KeyPressArbiter, KeysAreApart) {
    KeyPressArbiter arbiter;
    EXPECT_TRUE(arbiter.Down(F8, WINDOW, {100, 100}).fresh);
    EXPECT_TRUE(arbiter.Down(F8 + 1, KEYBOARD, {102, 102}).fresh);
    EXPECT_FALSE(arbiter.Down(F8, KEYBOARD, {102, 102}).fresh);
}

// A press's character is typed by one source: the first that has it (the window's character
// message or a keyboard's read) says so, and the other, seeing the same press, knows.
TEST(KeyPressArbiter, APressKnowsWhoTypedIt) {
    KeyPressArbiter arbiter;
    const KeyPressArbiter::Verdict keyboard = arbiter.Down(F8, KEYBOARD, {102, 102});
    EXPECT_EQ(arbiter.Typist(F8, keyboard.press), KeyPressArbiter::NO_TYPIST);
    arbiter.SetTypist(F8, keyboard.press, KEYBOARD);
    const KeyPressArbiter::Verdict window = arbiter.Down(F8, WINDOW, {100, 100});
    EXPECT_EQ(window.press, keyboard.press);
    EXPECT_EQ(arbiter.Typist(F8, window.press), KEYBOARD);
    arbiter.Up(F8, WINDOW, {150, 150});
    const KeyPressArbiter::Verdict next = arbiter.Down(F8, WINDOW, {300, 300});
    EXPECT_NE(next.press, keyboard.press);
    EXPECT_EQ(arbiter.Typist(F8, next.press), KeyPressArbiter::NO_TYPIST);
    // Presses no longer kept: who typed them is not known.
    for (uint32_t i = 0; i < 8; ++i) arbiter.Down(F8, WINDOW, {400 + i, 400 + i});
    EXPECT_EQ(arbiter.Typist(F8, keyboard.press), KeyPressArbiter::UNKNOWN_TYPIST);
    EXPECT_EQ(arbiter.Typist(F8, 0), KeyPressArbiter::UNKNOWN_TYPIST);
}

// A keyboard that goes and another that comes under its number: the new one reports only the
// presses after it came.
TEST(KeyPressArbiter, ASourceForgottenStartsAfresh) {
    KeyPressArbiter arbiter;
    EXPECT_TRUE(arbiter.Down(F8, WINDOW, {100, 100}).fresh);
    arbiter.ForgetSource(KEYBOARD);
    EXPECT_TRUE(arbiter.Down(F8, KEYBOARD, {102, 102}).fresh);
    // Without forgetting, the same report is the window's press.
    KeyPressArbiter remembering;
    EXPECT_TRUE(remembering.Down(F8, WINDOW, {100, 100}).fresh);
    EXPECT_FALSE(remembering.Down(F8, KEYBOARD, {102, 102}).fresh);
}

// More presses than the history keeps, all reported by one source before the other catches
// up: the late source's reports are still none of them twice.
TEST(KeyPressArbiter, ALateSourceWithinTheHistory) {
    KeyPressArbiter arbiter;
    int fresh = 0;
    for (uint32_t i = 0; i < 8; ++i) {
        fresh += arbiter.Down(F8, WINDOW, {100 + 50 * i, 100 + 50 * i}).fresh;
        arbiter.Up(F8, WINDOW, {120 + 50 * i, 120 + 50 * i});
    }
    for (uint32_t i = 0; i < 8; ++i) {
        fresh += arbiter.Down(F8, KEYBOARD, {103 + 50 * i, 103 + 50 * i}).fresh;
        arbiter.Up(F8, KEYBOARD, {123 + 50 * i, 123 + 50 * i});
    }
    EXPECT_EQ(fresh, 8);
}

TEST(KeyPressArbiter, SourcesBeyondTheLimitReportNothing) {
    KeyPressArbiter arbiter;
    EXPECT_FALSE(arbiter.Down(F8, KeyPressArbiter::MAX_SOURCES, {100, 100}).fresh);
    arbiter.Up(F8, KeyPressArbiter::MAX_SOURCES, {100, 100});
    EXPECT_TRUE(arbiter.Down(F8, WINDOW, {100, 100}).fresh);
}

} // namespace
