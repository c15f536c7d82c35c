#pragma once

#include "graphics/proxied_object.h"
#include "graphics/proxy_links.h"

#include <d3d9.h>

// What the game holds in place of a swap chain its device proxy hands out
// (Direct3DSwapChain9APIWrapper, or Direct3DSwapChain9ExAPIWrapper for a real swap chain with
// the Ex interface). Every method forwards to the real swap chain; Present of the device's
// first implicit swap chain first draws the overlay, as the device's own Present does, and
// GetDevice hands back the device proxy. The proxy holds its device proxy while it lives.
// The methods keep the interface's slot order.
template <typename Interface>
class BasicDirect3DSwapChain9APIWrapper : public Interface, public SwapChainProxyLink {
  public:
    // Takes over the caller's reference to `real`. `drawsOverlay`: the first implicit swap chain.
    BasicDirect3DSwapChain9APIWrapper(Interface* real, DeviceProxyLink& device, bool drawsOverlay) noexcept;

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override { return realSwapChain.AddRef(); }
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP Present(const RECT* sourceRect, const RECT* destinationRect, HWND destinationWindow,
                         const RGNDATA* dirtyRegion, DWORD flags) override;
    STDMETHODIMP GetFrontBufferData(IDirect3DSurface9* destinationSurface) override {
        return realSwapChain->GetFrontBufferData(destinationSurface);
    }
    STDMETHODIMP GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** backBuffer) override {
        return realSwapChain->GetBackBuffer(index, type, backBuffer);
    }
    STDMETHODIMP GetRasterStatus(D3DRASTER_STATUS* rasterStatus) override {
        return realSwapChain->GetRasterStatus(rasterStatus);
    }
    STDMETHODIMP GetDisplayMode(D3DDISPLAYMODE* mode) override { return realSwapChain->GetDisplayMode(mode); }
    STDMETHODIMP GetDevice(IDirect3DDevice9** device) override;
    STDMETHODIMP GetPresentParameters(D3DPRESENT_PARAMETERS* parameters) override {
        return realSwapChain->GetPresentParameters(parameters);
    }

    IDirect3DSwapChain9* GameSwapChain() noexcept override { return this; }
    void AdoptGameReference() noexcept override;

  protected:
    // Only the game's last release frees the proxy.
    virtual ~BasicDirect3DSwapChain9APIWrapper() = default;

    ProxiedObject<Interface> realSwapChain;
    DeviceProxyLink& device;
    const bool drawsOverlay;
};

class Direct3DSwapChain9APIWrapper final : public BasicDirect3DSwapChain9APIWrapper<IDirect3DSwapChain9> {
  public:
    using BasicDirect3DSwapChain9APIWrapper::BasicDirect3DSwapChain9APIWrapper;
};
