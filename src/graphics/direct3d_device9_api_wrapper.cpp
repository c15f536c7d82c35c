/*
 * Draws the overlay at the end of each frame and keeps its fonts in step with the device's life.
 * Construction builds two fonts, Present lets the current painter use them, and Reset destroys
 * them before the real reset and rebuilds them after success. The last Release destroys them
 * before the device goes. Overlay exceptions are kept away from the game.
 */
#include "graphics/direct3d_device9_api_wrapper.h"

#include "base/no_throw.h"
#include "graphics/overlay_painter.h"

namespace {

constexpr char OVERLAY_FONT_FACE[] = "Consolas";

} // namespace

// The constructor is noexcept; CreateOverlayFonts runs its work under RunWithoutThrowing, so a
// font failure still leaves a usable proxy.
Direct3DDevice9APIWrapper::Direct3DDevice9APIWrapper(IDirect3DDevice9* real, HWND focusWindow,
                                                     const Settings* settings) noexcept
    : focusWindow(focusWindow), settings(settings), realDevice(real) {
    CreateOverlayFonts();
}

void Direct3DDevice9APIWrapper::ApplyWindowedOverride(D3DPRESENT_PARAMETERS& parameters) noexcept {
    parameters.BackBufferFormat = D3DFMT_A8R8G8B8;
    // DISCARD accepts several back buffers and multisampling, so it fits whatever the game asked
    // for there.
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    // Direct3D rejects a windowed request with a refresh rate other than zero.
    parameters.FullScreen_RefreshRateInHz = 0;
    parameters.Windowed = TRUE;
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
}

HRESULT Direct3DDevice9APIWrapper::QueryInterface(REFIID iid, void** object) {
    return realDevice.QueryInterface(this, iid, object);
}

ULONG Direct3DDevice9APIWrapper::AddRef() { return realDevice.AddRef(); }

ULONG Direct3DDevice9APIWrapper::Release() {
    if (!realDevice.DropGameReference()) return realDevice->Release();
    // The fonts' resources hold references to the real device: they go first.
    DestroyOverlayFonts();
    // Saved before the delete, after which realDevice no longer exists.
    const ULONG count = realDevice.ReleaseLast();
    delete this;
    return count;
}

HRESULT Direct3DDevice9APIWrapper::Reset(D3DPRESENT_PARAMETERS* presentationParameters) {
    // The fonts' default-pool resources would make the real reset fail.
    DestroyOverlayFonts();
    // Repeated here because a reset brings fresh parameters, which could otherwise return the game
    // to full screen.
    if (presentationParameters != nullptr && settings != nullptr && settings->Windowed)
        ApplyWindowedOverride(*presentationParameters);
    const HRESULT result = realDevice->Reset(presentationParameters);
    // After a failed reset both font pointers stay null until a later reset succeeds.
    if (SUCCEEDED(result)) CreateOverlayFonts();
    return result;
}

HRESULT Direct3DDevice9APIWrapper::Present(const RECT* sourceRect, const RECT* destinationRect,
                                           HWND destinationWindow, const RGNDATA* dirtyRegion) {
    // Drawing comes first because the back buffer's content is undefined after a present with
    // DISCARD. The frame is presented even if drawing throws.
    RunWithoutThrowing([this] { RenderMenu(); });
    return realDevice->Present(sourceRect, destinationRect, destinationWindow, dirtyRegion);
}

void Direct3DDevice9APIWrapper::RenderMenu() {
    // The painter is fetched anew for each frame; without one nothing is drawn.
    if (const OverlayPainter paint = CurrentOverlayPainter())
        paint(menuFont.get(), noticeFont.get(), focusWindow);
}

void Direct3DDevice9APIWrapper::CreateOverlayFonts() {
    const auto create = [this](std::unique_ptr<OverlayFont>& font, uint32_t pointSize) {
        // An existing font is kept, so a repeated call fills in just the missing ones.
        if (font) return;
        font = std::make_unique<OverlayFont>(OVERLAY_FONT_FACE, pointSize, 0);
        // A font whose resources failed draws nothing.
        font->CreateAtlas(realDevice.Get());
        font->CreateDrawResources();
    };
    RunWithoutThrowing([&] {
        // Built on first use, inside the guard, and used for the font sizes when there are no
        // settings.
        static const Settings defaults;
        const Settings& sizes = settings != nullptr ? *settings : defaults;
        create(menuFont, sizes.FontSize1);
        create(noticeFont, sizes.FontSize2);
    });
}

void Direct3DDevice9APIWrapper::DestroyOverlayFonts() {
    // Device resources are released explicitly before each font object is dropped; a null font is
    // skipped, so repeated calls do no harm.
    for (std::unique_ptr<OverlayFont>* font : {&menuFont, &noticeFont}) {
        if (*font) (*font)->ReleaseDeviceResources();
        font->reset();
    }
}
