// The menu's texts, byte for byte, from the menu state.

#include "base/module_version.h"
#include "menu/menu_screen.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <vector>

namespace {

// Feeds menu states to ComposeMenuText and ComposePositionText and compares the results with
// complete expected strings, so a changed space or newline fails as surely as a changed word. The
// edition and the build date are passed in, which lets a fixed DATE serve in the expected texts;
// the module's own date is checked for its form alone. The last test compares NoticeOrigin with
// positions worked out by hand.
const std::string BROWSING_HELP = "F1 or NUMLOCK - enable / disable\n"
                                  "F5 or NUM0 - reload list\n"
                                  "F6 or NUM4 - previous\n"
                                  "F7 or NUM5 - teleport\n"
                                  "F8 or NUM6 - next\n"
                                  "F9 or INSERT - add\n"
                                  "F10 or DELETE - delete\n";
const std::string NAMING_HELP = "F1 or NUMLOCK - to cancel\n"
                                "F9 or INSERT - to continue\n";
// A day below 10 is padded with a space, hence the two blanks after the month.
constexpr char DATE[] = "Mar  7 2025 09:05:01";

std::vector<GamePosition> Entries(std::initializer_list<const char*> names) {
    std::vector<GamePosition> entries;
    for (const char* name : names) entries.push_back({1.0f, 2.0f, 3.0f, 90.0f, name});
    return entries;
}

struct Case {
    const char* what;
    bool menuEnabled;
    bool nameEntryActive;
    const char* nameBuffer;
    std::vector<GamePosition> positions;
    int32_t currentIndex;
    std::string menuText;
    std::string positionText;
};

std::string Header(const char* edition) {
    return std::string("Rallex-Vantor by Orrindel (") + edition + ") \n" + DATE + "\n\n";
}

TEST(MenuScreen, TextsOfEachState) {
    // Twelve entries without a name: the count takes two digits, and the selected entry's text is
    // its number, the dot and a trailing space.
    const std::vector<GamePosition> twelve(12, GamePosition{});
    // The number shown is the index plus one, even outside the list: -1 gives 0 of 3, and
    // INT32_MAX gives 2147483648, which does not fit a signed 32-bit sum. An empty list has no
    // position line, and while naming the prompt takes the place of the empty-list text.
    const Case cases[] = {
        {"hidden", false, false, "", Entries({"Docks"}), 0, "", ""},
        {"hidden with name pending", false, true, "Ab", Entries({"Docks"}), 0, "", ""},
        {"browsing", true, false, "", twelve, 2,
         Header("Underground 2") + "Position: 3 of 12\n\n" + BROWSING_HELP, "3. "},
        {"browsing the first entry", true, false, "", Entries({"Docks", "Bridge"}), 0,
         Header("Underground 2") + "Position: 1 of 2\n\n" + BROWSING_HELP, "1. Docks"},
        {"browsing an empty list",
         true,
         false,
         "",
         {},
         0,
         Header("Underground 2") + "\n" + BROWSING_HELP,
         "<EMPTY>"},
        {"naming", true, true, "Ab", Entries({"Docks"}), 0,
         Header("Underground 2") + "Position: 1 of 1\n\n" + NAMING_HELP, "ENTER NAME:\nAb"},
        {"naming, nothing typed",
         true,
         true,
         "",
         {},
         0,
         Header("Underground 2") + "\n" + NAMING_HELP,
         "ENTER NAME:\n"},
        {"index below the list", true, false, "", Entries({"a", "b", "c"}), -1,
         Header("Underground 2") + "Position: 0 of 3\n\n" + BROWSING_HELP, "<INVALID INDEX>"},
        {"index past the list", true, false, "", Entries({"a", "b", "c"}), 3,
         Header("Underground 2") + "Position: 4 of 3\n\n" + BROWSING_HELP, "<INVALID INDEX>"},
        {"largest index", true, false, "", Entries({"a"}), INT32_MAX,
         Header("Underground 2") + "Position: 2147483648 of 1\n\n" + BROWSING_HELP, "<INVALID INDEX>"},
        // The renderer hides the caret code; the text keeps it.
        {"caret code in a name", true, false, "", Entries({"^1Fast"}), 0,
         Header("Underground 2") + "Position: 1 of 1\n\n" + BROWSING_HELP, "1. ^1Fast"},
    };
    for (const Case& c : cases) {
        const MenuState state{c.menuEnabled, c.nameEntryActive, c.nameBuffer, c.positions, c.currentIndex};
        EXPECT_EQ(ComposeMenuText(state, "Underground 2", DATE), c.menuText) << c.what;
        EXPECT_EQ(ComposePositionText(state), c.positionText) << c.what;
    }
}

TEST(MenuScreen, BannerNamesTheEdition) {
    const std::vector<GamePosition> none;
    // With an empty list the position line is left out, so just the edition differs between the
    // rounds.
    const MenuState state{true, false, "", none, 0};
    for (const char* edition :
         {"Underground 2", "Most Wanted", "Carbon", "ProStreet", "Undercover", "World"}) {
        EXPECT_EQ(ComposeMenuText(state, edition, DATE), Header(edition) + "\n" + BROWSING_HELP);
    }
}

TEST(MenuScreen, BuildDateIsMonthPaddedDayYearAndTime) {
    const std::string date(ModuleBuildDate());
    static const std::regex format(
        "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
        "( [1-9]|[12][0-9]|3[01]) [0-9]{4} ([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]");
    // regex_match has to cover the whole string, so text before or after the date fails. The
    // calendar is not checked: Feb 31 would pass.
    EXPECT_TRUE(std::regex_match(date, format)) << date;
}

} // namespace

// The notice's block is centred with each half truncated toward zero, then moved 5 pixels
// left and 5 down; a notice larger than the window, or a window without a client area, puts it
// partly above and left of the window.
TEST(MenuScreen, NoticeOriginCentresTheBlock) {
    struct Case {
        int32_t clientWidth, clientHeight, noticeWidth, noticeHeight;
        float x, y;
    };
    for (const Case& c : {Case{1280, 720, 400, 60, 435.0f, 335.0f}, Case{1279, 719, 401, 61, 434.0f, 334.0f},
                          Case{0, 0, 401, 61, -205.0f, -25.0f}, Case{300, 200, 601, 3, -155.0f, 104.0f},
                          Case{301, 1, 602, 4, -156.0f, 3.0f}}) {
        // Each size is halved before subtracting. For a 300 x 200 window and a 601 x 3 notice, x
        // is 150 - 300 - 5 = -155 and y is 100 - 1 + 5 = 104; halving the difference of 197
        // instead would give 98 and a y of 103.
        const TextOrigin origin = NoticeOrigin(c.clientWidth, c.clientHeight, c.noticeWidth, c.noticeHeight);
        // Whole numbers this small are exact in a float, so plain equality works.
        EXPECT_EQ(origin.x, c.x) << c.clientWidth << " x " << c.clientHeight;
        EXPECT_EQ(origin.y, c.y) << c.clientWidth << " x " << c.clientHeight;
    }
}

namespace {

// The boxes the renderer draws behind the texts at the places the layout gives.
PixelRect MenuBox(const MenuLayout& layout, TextSize menu) {
    return BackgroundBox(layout.menu.x, layout.menu.y, menu);
}
PixelRect NoticeBox(const MenuLayout& layout, TextSize notice) {
    return BackgroundBox(layout.notice.x, layout.notice.y, notice);
}

} // namespace

// Where the centred notice would cover the menu's box (at 640x480 the browsing menu reaches
// the middle of the screen), it goes just below the box, still centred across the screen;
// elsewhere, and without a menu text, it stays centred. Boxes that only touch do not overlap.
TEST(MenuScreen, NoticeMakesWayForTheMenu) {
    struct Case {
        const char* what;
        int32_t width, height;
        std::optional<TextSize> menu;
        TextSize notice;
        bool moved;
    };
    // About the sizes of the browsing menu at 14 points and an entry at 32 points.
    constexpr TextSize MENU{350, 250};
    constexpr TextSize ENTRY{280, 43};
    for (const Case& c :
         {Case{"640x480", 640, 480, MENU, ENTRY, true}, Case{"800x500", 800, 500, MENU, ENTRY, true},
          Case{"800x600", 800, 600, MENU, ENTRY, false}, Case{"1920x1080", 1920, 1080, MENU, ENTRY, false},
          Case{"beside the menu", 1400, 480, MENU, ENTRY, false},
          Case{"no menu text", 640, 480, std::nullopt, ENTRY, false},
          Case{"touching", 100, 224, TextSize{100, 100}, TextSize{50, 20}, false},
          Case{"one row over", 100, 222, TextSize{100, 100}, TextSize{50, 20}, true}}) {
        SCOPED_TRACE(c.what);
        const MenuLayout layout = LayOutMenu(c.width, c.height, c.menu, c.notice);
        const TextOrigin centred = NoticeOrigin(c.width, c.height, c.notice.width, c.notice.height);
        EXPECT_EQ(layout.menu.x, MENU_TEXT_ORIGIN.x);
        EXPECT_EQ(layout.menu.y, MENU_TEXT_ORIGIN.y);
        EXPECT_EQ(layout.notice.x, centred.x);
        if (!c.moved) {
            EXPECT_EQ(layout.notice.y, centred.y);
            continue;
        }
        const PixelRect menu = MenuBox(layout, *c.menu);
        const PixelRect notice = NoticeBox(layout, c.notice);
        EXPECT_TRUE(BackgroundBox(centred.x, centred.y, c.notice).Overlaps(menu));
        EXPECT_FALSE(notice.Overlaps(menu));
        EXPECT_EQ(notice.top, menu.bottom + NOTICE_GAP);
        EXPECT_LE(notice.bottom, static_cast<float>(c.height));
    }
}

// Without room below the menu's box (a small screen, a large menu font) the notice ends at the
// screen's bottom, read whole, but never goes above its centred place.
TEST(MenuScreen, WithoutRoomBelowTheMenuTheNoticeEndsAtTheBottom) {
    struct Case {
        const char* what;
        int32_t height;
        TextSize menu, notice;
        float y;
    };
    for (const Case& c : {Case{"640x360, two lines", 360, {410, 290}, {640, 88}, 360.0f - 88 - 1},
                          Case{"just room", 400, {410, 290}, {640, 88}, 5 + 290 + 1 + NOTICE_GAP + 1},
                          Case{"a menu taller than the screen", 360, {410, 900}, {280, 43}, 360.0f - 43 - 1},
                          Case{"a notice taller than half the screen",
                               100,
                               {100, 40},
                               {50, 90},
                               NoticeOrigin(640, 100, 50, 90).y}}) {
        SCOPED_TRACE(c.what);
        const MenuLayout layout = LayOutMenu(640, c.height, c.menu, c.notice);
        EXPECT_EQ(layout.notice.y, c.y);
        EXPECT_GE(layout.notice.y, NoticeOrigin(640, c.height, c.notice.width, c.notice.height).y);
        EXPECT_EQ(layout.notice.x, NoticeOrigin(640, c.height, c.notice.width, c.notice.height).x);
    }
}
