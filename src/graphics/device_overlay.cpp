/*
 * Keeps the overlay's fonts and state hand-back ready on one device and draws the overlay into a
 * frame. Create fills in what is missing and can be repeated, Paint uses whatever is there, and
 * Release gives it up. Failures are logged or swallowed, so the game's own calls go on.
 */
#include "graphics/device_overlay.h"

#include "base/module_log.h"
#include "base/no_throw.h"
#include "graphics/direct3d_result_text.h"
#include "graphics/overlay_canvas.h"
#include "graphics/overlay_painter.h"

namespace {

constexpr char OVERLAY_FONT_FACE[] = "Consolas";

// `use`: which text the font draws.
void CreateFont(IDirect3DDevice9* device, std::unique_ptr<OverlayFont>& font, uint32_t pointSize,
                const wchar_t* use) {
    // The point size counts only when the font object is first made; a later call with another
    // size keeps the old font until Release.
    if (!font) font = std::make_unique<OverlayFont>(OVERLAY_FONT_FACE, pointSize, 0);
    if (font->HasAtlas()) return;
    const HRESULT result = font->CreateAtlas(device);
    if (SUCCEEDED(result)) {
        LogLine(L"Font for the %ls created: %u points", use, pointSize);
    } else {
        LogLine(L"Font for the %ls (%u points) not created (%ls), so that text is not drawn", use, pointSize,
                Direct3DResultText(static_cast<uint32_t>(result)).c_str());
    }
}

} // namespace

void DeviceOverlay::Create(IDirect3DDevice9* device, uint32_t menuPoints, uint32_t noticePoints) noexcept {
    RunWithoutThrowing([&] {
        CreateFont(device, menuFont, menuPoints, L"menu");
        CreateFont(device, noticeFont, noticePoints, L"notice");
    });
    // Checked after the fonts, so that a font without an atlas is tried again even when the
    // hand-back is ready.
    if (handBack.Prepared()) return;
    const HRESULT result = handBack.Prepare(device);
    if (FAILED(result)) {
        RunWithoutThrowing([&] {
            LogLine(L"The device's capabilities could not be read (%ls), so the menu is not drawn",
                    Direct3DResultText(static_cast<uint32_t>(result)).c_str());
        });
    }
}

void DeviceOverlay::Release() noexcept {
    handBack.Suspend();
    menuFont.reset();
    noticeFont.reset();
}

bool DeviceOverlay::Paint(IDirect3DDevice9* device) noexcept {
    const OverlayPainter paint = CurrentOverlayPainter();
    if (!paint) return false;
    OverlayCanvas canvas(device, menuFont.get(), noticeFont.get(), handBack);
    RunWithoutThrowing([&] { paint(canvas); });
    // If the painter throws, Draw still runs. Only S_OK counts as drawn: the caller marks the
    // frame as having the overlay on true.
    return canvas.Draw() == S_OK;
}
