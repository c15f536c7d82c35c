/*
 * Turns the adapter's two texts into draw calls for one frame. Both strings are built and measured
 * before either is placed, because the notice's position depends on the box of the menu text. Each
 * non-empty text is then queued with the font it was measured with.
 */
#include "menu/menu_renderer.h"

#include "menu/menu_screen.h"

#include <optional>
#include <string>

namespace {

constexpr D3DCOLOR TEXT_COLOUR = 0xFFFFFFFF;
constexpr D3DCOLOR BOX_COLOUR = 0x80000000;
constexpr DWORD TEXT_STYLE = TEXT_FILTERED | TEXT_BACKGROUND | TEXT_SHADOW | TEXT_GRADIENT;

TextSize Measure(const OverlayFont& font, const std::string& text) {
    SIZE size{};
    // A failed measurement gives a value-initialised size, and the text is still laid out and
    // drawn.
    if (FAILED(font.MeasureString(text.c_str(), &size))) return {};
    return {size.cx, size.cy};
}

void Queue(OverlayFont& font, TextOrigin origin, const std::string& text) {
    font.ResetBatch();
    font.BeginBatch();
    font.DrawString(origin.x, origin.y, TEXT_COLOUR, text.c_str(), TEXT_STYLE, BOX_COLOUR);
    font.EndBatch();
}

} // namespace

void RenderMenu(IGameProcessor* adapter, OverlayCanvas& canvas) {
    OverlayFont* menuFont = canvas.MenuFont();
    OverlayFont* noticeFont = canvas.NoticeFont();
    if (adapter == nullptr || menuFont == nullptr || noticeFont == nullptr || !adapter->IsMenuEnabled())
        return;

    const std::string menuText = adapter->BuildMenuText();
    const std::string noticeText =
        adapter->IsTeleportAvailable() ? adapter->BuildPositionText() : TELEPORT_UNAVAILABLE_NOTICE;
    // Stays without a value when there is no menu text, which makes LayOutMenu leave the notice at
    // its centred place.
    std::optional<TextSize> menuSize;
    if (!menuText.empty()) menuSize = Measure(*menuFont, menuText);
    // Placed in the back buffer's pixels, which the text is drawn in, whatever the window's size.
    const CanvasSize screen = canvas.Size();
    const MenuLayout layout =
        LayOutMenu(screen.width, screen.height, menuSize, Measure(*noticeFont, noticeText));
    if (!menuText.empty()) Queue(*menuFont, layout.menu, menuText);
    if (!noticeText.empty()) Queue(*noticeFont, layout.notice, noticeText);
}
