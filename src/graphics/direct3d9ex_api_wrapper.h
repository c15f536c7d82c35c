/*
 * Extends the shared Direct3D proxy to the Ex interface. Reference counting, the plain methods and
 * the device creation steps come from the base template; the enumeration and LUID queries added
 * here go straight to the real object. Only CreateDeviceEx does more, running the base's
 * preparation before the real call and its finishing step after it.
 */
#pragma once

#include "graphics/direct3d9_api_wrapper.h"

// The proxy of an IDirect3D9Ex: CreateDeviceEx makes its device as CreateDevice does.
class Direct3D9ExAPIWrapper final : public BasicDirect3D9APIWrapper<IDirect3D9Ex> {
  public:
    using BasicDirect3D9APIWrapper::BasicDirect3D9APIWrapper;

    STDMETHODIMP_(UINT) GetAdapterModeCountEx(UINT adapter, const D3DDISPLAYMODEFILTER* filter) override {
        return realDirect3D->GetAdapterModeCountEx(adapter, filter);
    }
    STDMETHODIMP EnumAdapterModesEx(UINT adapter, const D3DDISPLAYMODEFILTER* filter, UINT index,
                                    D3DDISPLAYMODEEX* mode) override {
        return realDirect3D->EnumAdapterModesEx(adapter, filter, index, mode);
    }
    STDMETHODIMP GetAdapterDisplayModeEx(UINT adapter, D3DDISPLAYMODEEX* mode,
                                         D3DDISPLAYROTATION* rotation) override {
        return realDirect3D->GetAdapterDisplayModeEx(adapter, mode, rotation);
    }
    // With forced windowed mode applied, the game's `fullScreenMode` is replaced by null before
    // the real call.
    STDMETHODIMP CreateDeviceEx(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                                D3DPRESENT_PARAMETERS* presentationParameters,
                                D3DDISPLAYMODEEX* fullScreenMode, IDirect3DDevice9Ex** device) override;
    STDMETHODIMP GetAdapterLUID(UINT adapter, LUID* luid) override {
        return realDirect3D->GetAdapterLUID(adapter, luid);
    }
};
