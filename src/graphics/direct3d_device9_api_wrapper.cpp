#include "graphics/direct3d_device9_api_wrapper.h"

#include "base/no_throw.h"

Direct3DDevice9APIWrapper::Direct3DDevice9APIWrapper(IDirect3DDevice9* real, HWND focusWindow,
                                                     const Settings* settings) noexcept
    : focusWindow(focusWindow), settings(settings), realDevice(real) {
    CreateOverlayFonts();
}

void Direct3DDevice9APIWrapper::ApplyWindowedOverride(D3DPRESENT_PARAMETERS& parameters) noexcept {
    parameters.BackBufferFormat = D3DFMT_A8R8G8B8;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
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
    const ULONG count = realDevice.ReleaseLast();
    delete this;
    return count;
}

HRESULT Direct3DDevice9APIWrapper::Reset(D3DPRESENT_PARAMETERS* presentationParameters) {
    // The fonts' default-pool resources would make the real reset fail.
    DestroyOverlayFonts();
    if (presentationParameters != nullptr && settings != nullptr && settings->Windowed)
        ApplyWindowedOverride(*presentationParameters);
    const HRESULT result = realDevice->Reset(presentationParameters);
    if (SUCCEEDED(result)) CreateOverlayFonts();
    return result;
}

HRESULT Direct3DDevice9APIWrapper::Present(const RECT* sourceRect, const RECT* destinationRect,
                                           HWND destinationWindow, const RGNDATA* dirtyRegion) {
    RunWithoutThrowing([this] { RenderMenu(); });
    return realDevice->Present(sourceRect, destinationRect, destinationWindow, dirtyRegion);
}

// TODO(overlay fonts): the menu and notice drawn with the fonts in the menu's current state.
void Direct3DDevice9APIWrapper::RenderMenu() {}

// TODO(overlay fonts): create menuFont (FontSize1) and noticeFont (FontSize2) on the real device.
void Direct3DDevice9APIWrapper::CreateOverlayFonts() {}

// TODO(overlay fonts): release both fonts' device resources and the fonts.
void Direct3DDevice9APIWrapper::DestroyOverlayFonts() {}
