#pragma once

#include "graphics/direct3d_swap_chain9_api_wrapper.h"

// The swap chain proxy for a real swap chain with the Ex interface (a Direct3D 9Ex device's).
class Direct3DSwapChain9ExAPIWrapper final : public BasicDirect3DSwapChain9APIWrapper<IDirect3DSwapChain9Ex> {
  public:
    using BasicDirect3DSwapChain9APIWrapper::BasicDirect3DSwapChain9APIWrapper;

    STDMETHODIMP GetLastPresentCount(UINT* lastPresentCount) override {
        return realSwapChain->GetLastPresentCount(lastPresentCount);
    }
    STDMETHODIMP GetPresentStats(D3DPRESENTSTATS* statistics) override {
        return realSwapChain->GetPresentStats(statistics);
    }
    STDMETHODIMP GetDisplayModeEx(D3DDISPLAYMODEEX* mode, D3DDISPLAYROTATION* rotation) override {
        return realSwapChain->GetDisplayModeEx(mode, rotation);
    }
};
