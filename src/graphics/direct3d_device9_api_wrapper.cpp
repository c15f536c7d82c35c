#include "graphics/direct3d_device9_api_wrapper.h"

#include "base/module_log.h"

#include "base/no_throw.h"
#include "graphics/direct3d_result_text.h"
#include "graphics/overlay_painter.h"

namespace {

constexpr char OVERLAY_FONT_FACE[] = "Consolas";

} // namespace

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
    ReleaseFontDrawResources();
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

void Direct3DDevice9APIWrapper::RenderMenu() {
    if (const OverlayPainter paint = CurrentOverlayPainter())
        paint(menuFont.get(), noticeFont.get(), focusWindow);
}

void Direct3DDevice9APIWrapper::CreateOverlayFonts() {
    const auto create = [this](std::unique_ptr<OverlayFont>& font, uint32_t pointSize, const wchar_t* use) {
        if (!font) font = std::make_unique<OverlayFont>(OVERLAY_FONT_FACE, pointSize, 0);
        // A font whose resources failed draws nothing; a missing atlas is tried again.
        HRESULT result = font->HasAtlas() ? S_OK : font->CreateAtlas(realDevice.Get());
        if (SUCCEEDED(result)) result = font->CreateDrawResources();
        if (SUCCEEDED(result)) {
            LogLine(L"Font for the %ls created: %u points", use, pointSize);
        } else {
            LogLine(L"Font for the %ls (%u points) not created (%ls), so that text is not drawn", use,
                    pointSize, Direct3DResultText(static_cast<uint32_t>(result)).c_str());
        }
    };
    RunWithoutThrowing([&] {
        static const Settings defaults;
        const Settings& sizes = settings != nullptr ? *settings : defaults;
        create(menuFont, sizes.FontSize1, L"menu");
        create(noticeFont, sizes.FontSize2, L"notice");
    });
}

void Direct3DDevice9APIWrapper::ReleaseFontDrawResources() {
    for (OverlayFont* font : {menuFont.get(), noticeFont.get()}) {
        if (font) font->ReleaseDrawResources();
    }
}

void Direct3DDevice9APIWrapper::DestroyOverlayFonts() {
    for (std::unique_ptr<OverlayFont>* font : {&menuFont, &noticeFont}) {
        if (*font) (*font)->ReleaseDeviceResources();
        font->reset();
    }
}
