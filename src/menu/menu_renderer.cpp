/*
 * Draws the menu in two independent parts, each skipped when its text is empty. The texts come
 * from the adapter on every call, and the second one is measured first because its origin depends
 * on its size.
 */
#include "menu/menu_renderer.h"

#include "menu/menu_screen.h"

#include <string>

namespace {

constexpr D3DCOLOR TEXT_COLOUR = 0xFFFFFFFF;
// The top byte is alpha: 0x80 of 0xFF gives a black box about half transparent.
constexpr D3DCOLOR BOX_COLOUR = 0x80000000;
constexpr DWORD TEXT_STYLE = TEXT_FILTERED | TEXT_BACKGROUND | TEXT_SHADOW | TEXT_GRADIENT;

void Draw(OverlayFont& font, TextOrigin origin, const std::string& text) {
    font.DrawStringBatch(origin.x, origin.y, TEXT_COLOUR, text.c_str(), TEXT_STYLE, BOX_COLOUR);
}

} // namespace

void RenderMenu(IGameProcessor* adapter, OverlayFont* menuFont, OverlayFont* noticeFont, HWND focusWindow) {
    if (adapter == nullptr || menuFont == nullptr || noticeFont == nullptr || !adapter->IsMenuEnabled())
        return;

    int32_t width = 0;
    int32_t height = 0;
    RECT client{};
    // If the client area cannot be read, both sizes stay 0 and the notice is centred around the
    // window's corner.
    if (GetClientRect(focusWindow, &client) == TRUE) {
        width = client.right - client.left;
        height = client.bottom - client.top;
    }

    const std::string menuText = adapter->BuildMenuText();
    if (!menuText.empty()) Draw(*menuFont, MENU_TEXT_ORIGIN, menuText);

    const std::string noticeText =
        adapter->IsTeleportAvailable() ? adapter->BuildPositionText() : TELEPORT_UNAVAILABLE_NOTICE;
    if (noticeText.empty()) return;
    SIZE size{};
    // An unmeasured text counts as zero-sized, so it starts near the centre instead of being
    // dropped.
    if (FAILED(noticeFont->MeasureString(noticeText.c_str(), &size))) size = {};
    Draw(*noticeFont, NoticeOrigin(width, height, size.cx, size.cy), noticeText);
}
