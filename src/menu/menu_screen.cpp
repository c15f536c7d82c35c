#include "menu/menu_screen.h"

#include <algorithm>

namespace {

// These lines repeat the bindings of MenuKeyOf by hand, so a changed key needs its text changed
// here too.
constexpr std::string_view BROWSING_HELP = "F1 or NUMLOCK - enable / disable\n"
                                           "F5 or NUM0 - reload list\n"
                                           "F6 or NUM4 - previous\n"
                                           "F7 or NUM5 - teleport\n"
                                           "F8 or NUM6 - next\n"
                                           "F9 or INSERT - add\n"
                                           "F10 or DELETE - delete\n";
// During name entry OnKeyDown acts on these two actions only and swallows the other menu keys.
constexpr std::string_view NAMING_HELP = "F1 or NUMLOCK - to cancel\n"
                                         "F9 or INSERT - to continue\n";

// currentIndex + 1, without overflowing at the top of the range.
std::string DisplayNumber(int32_t index) { return std::to_string(int64_t{index} + 1); }

} // namespace

std::string ComposeMenuText(const MenuState& state, std::string_view editionName,
                            std::string_view buildDate) {
    if (!state.menuEnabled) return {};
    std::string text = "Rallex-Vantor by Orrindel (";
    text.append(editionName).append(") \n").append(buildDate).append("\n\n");
    if (!state.positions.empty()) {
        // With currentIndex 2 and five positions this reads "Position: 3 of 5".
        text.append("Position: ")
            .append(DisplayNumber(state.currentIndex))
            .append(" of ")
            .append(std::to_string(state.positions.size()))
            .append("\n");
    }
    text.append("\n").append(state.nameEntryActive ? NAMING_HELP : BROWSING_HELP);
    return text;
}

std::string ComposePositionText(const MenuState& state) {
    if (!state.menuEnabled) return {};
    // The prompt is tested before the empty list, so that the very first position can be named.
    if (state.nameEntryActive) return std::string("ENTER NAME:\n").append(state.nameBuffer);
    if (state.positions.empty()) return "<EMPTY>";
    // Keeps the element access below inside the span; the sign is tested before the cast to an
    // unsigned type.
    if (state.currentIndex < 0 || static_cast<size_t>(state.currentIndex) >= state.positions.size())
        return "<INVALID INDEX>";
    return DisplayNumber(state.currentIndex) + ". " +
           std::string(state.positions[static_cast<size_t>(state.currentIndex)].name.View());
}

TextOrigin NoticeOrigin(int32_t screenWidth, int32_t screenHeight, int32_t noticeWidth,
                        int32_t noticeHeight) {
    // The difference of two halves always fits in 32 bits.
    const int32_t x = screenWidth / 2 - noticeWidth / 2;
    const int32_t y = screenHeight / 2 - noticeHeight / 2;
    return {static_cast<float>(x) - 5.0f, static_cast<float>(y) + 5.0f};
}

MenuLayout LayOutMenu(int32_t screenWidth, int32_t screenHeight, std::optional<TextSize> menuSize,
                      TextSize noticeSize) {
    MenuLayout layout{MENU_TEXT_ORIGIN,
                      NoticeOrigin(screenWidth, screenHeight, noticeSize.width, noticeSize.height)};
    if (!menuSize) return layout;
    const PixelRect menuBox = BackgroundBox(layout.menu.x, layout.menu.y, *menuSize);
    if (!BackgroundBox(layout.notice.x, layout.notice.y, noticeSize).Overlaps(menuBox)) return layout;
    // A box starts a pixel above its text. Where the screen has no room for it there (a
    // small screen, a large menu font), the notice goes as low as the screen lets it be read
    // whole, but never above its centred place.
    const float below = menuBox.bottom + NOTICE_GAP + 1.0f;
    const float lowest = static_cast<float>(screenHeight) - static_cast<float>(noticeSize.height) - 1.0f;
    layout.notice.y = std::max(layout.notice.y, std::min(below, lowest));
    return layout;
}
