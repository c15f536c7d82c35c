#include "graphics/direct3d_device9ex_api_wrapper.h"

#include <wrl/client.h>

#include <new>

HRESULT Direct3DDevice9ExAPIWrapper::PresentEx(const RECT* sourceRect, const RECT* destinationRect,
                                               HWND destinationWindow, const RGNDATA* dirtyRegion,
                                               DWORD flags) {
    core.BeforePresent(realDevice.Get(), PresentRoute::Device);
    const HRESULT result =
        realDevice->PresentEx(sourceRect, destinationRect, destinationWindow, dirtyRegion, flags);
    core.AfterPresent(PresentRoute::Device, result);
    return result;
}

HRESULT Direct3DDevice9ExAPIWrapper::ResetEx(D3DPRESENT_PARAMETERS* presentationParameters,
                                             D3DDISPLAYMODEEX* fullScreenMode) {
    // A windowed reset takes no display mode.
    if (core.ForcesWindowed(presentationParameters)) fullScreenMode = nullptr;
    return core.Reset(realDevice.Get(), presentationParameters,
                      [&] { return realDevice->ResetEx(presentationParameters, fullScreenMode); });
}

IDirect3DDevice9* WrapDevice(IDirect3DDevice9* real, const Settings* settings,
                             Direct3DProxyLink& direct3D) noexcept {
    Microsoft::WRL::ComPtr<IDirect3DDevice9Ex> extended;
    if (SUCCEEDED(real->QueryInterface(__uuidof(IDirect3DDevice9Ex),
                                       reinterpret_cast<void**>(extended.GetAddressOf())))) {
        auto* proxy = new (std::nothrow) Direct3DDevice9ExAPIWrapper(extended.Get(), settings, direct3D);
        if (proxy == nullptr) return real;
        // The Ex interface's reference (the same object) stands for the caller's.
        extended.Detach();
        real->Release();
        return proxy;
    }
    auto* proxy = new (std::nothrow) Direct3DDevice9APIWrapper(real, settings, direct3D);
    return proxy != nullptr ? static_cast<IDirect3DDevice9*>(proxy) : real;
}
