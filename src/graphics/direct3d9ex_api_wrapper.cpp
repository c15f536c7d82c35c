#include "graphics/direct3d9ex_api_wrapper.h"

HRESULT Direct3D9ExAPIWrapper::CreateDeviceEx(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow,
                                              DWORD behaviorFlags,
                                              D3DPRESENT_PARAMETERS* presentationParameters,
                                              D3DDISPLAYMODEEX* fullScreenMode, IDirect3DDevice9Ex** device) {
    // A windowed device takes no display mode.
    if (PrepareDeviceCreation(focusWindow, presentationParameters)) fullScreenMode = nullptr;
    const HRESULT result = realDirect3D->CreateDeviceEx(adapter, deviceType, focusWindow, behaviorFlags,
                                                        presentationParameters, fullScreenMode, device);
    // The proxy of an Ex device is an Ex proxy, at the same address as its IDirect3DDevice9.
    return FinishDeviceCreation(result, presentationParameters, reinterpret_cast<IDirect3DDevice9**>(device));
}
