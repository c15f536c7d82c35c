#pragma once

#include "graphics/direct3d_device9_api_wrapper.h"

// The device proxy for a real device with the Ex interface: a Direct3D 9Ex device, or one
// that answers for IDirect3DDevice9Ex. PresentEx draws the overlay as Present does, ResetEx
// resets as Reset does (forced windowed mode takes no full-screen display mode).
class Direct3DDevice9ExAPIWrapper final : public BasicDirect3DDevice9APIWrapper<IDirect3DDevice9Ex> {
  public:
    using BasicDirect3DDevice9APIWrapper::BasicDirect3DDevice9APIWrapper;

    STDMETHODIMP SetConvolutionMonoKernel(UINT width, UINT height, float* rows, float* columns) override {
        return realDevice->SetConvolutionMonoKernel(width, height, rows, columns);
    }
    STDMETHODIMP ComposeRects(IDirect3DSurface9* sourceSurface, IDirect3DSurface9* destinationSurface,
                              IDirect3DVertexBuffer9* sourceRects, UINT rectCount,
                              IDirect3DVertexBuffer9* destinationRects, D3DCOMPOSERECTSOP operation,
                              INT xOffset, INT yOffset) override {
        return realDevice->ComposeRects(sourceSurface, destinationSurface, sourceRects, rectCount,
                                        destinationRects, operation, xOffset, yOffset);
    }
    STDMETHODIMP PresentEx(const RECT* sourceRect, const RECT* destinationRect, HWND destinationWindow,
                           const RGNDATA* dirtyRegion, DWORD flags) override;
    STDMETHODIMP GetGPUThreadPriority(INT* priority) override {
        return realDevice->GetGPUThreadPriority(priority);
    }
    STDMETHODIMP SetGPUThreadPriority(INT priority) override {
        return realDevice->SetGPUThreadPriority(priority);
    }
    STDMETHODIMP WaitForVBlank(UINT swapChain) override { return realDevice->WaitForVBlank(swapChain); }
    STDMETHODIMP CheckResourceResidency(IDirect3DResource9** resources, UINT32 resourceCount) override {
        return realDevice->CheckResourceResidency(resources, resourceCount);
    }
    STDMETHODIMP SetMaximumFrameLatency(UINT maximumLatency) override {
        return realDevice->SetMaximumFrameLatency(maximumLatency);
    }
    STDMETHODIMP GetMaximumFrameLatency(UINT* maximumLatency) override {
        return realDevice->GetMaximumFrameLatency(maximumLatency);
    }
    STDMETHODIMP CheckDeviceState(HWND destinationWindow) override {
        return realDevice->CheckDeviceState(destinationWindow);
    }
    STDMETHODIMP CreateRenderTargetEx(UINT width, UINT height, D3DFORMAT format,
                                      D3DMULTISAMPLE_TYPE multiSample, DWORD multisampleQuality,
                                      WINBOOL lockable, IDirect3DSurface9** surface, HANDLE* sharedHandle,
                                      DWORD usage) override {
        return realDevice->CreateRenderTargetEx(width, height, format, multiSample, multisampleQuality,
                                                lockable, surface, sharedHandle, usage);
    }
    STDMETHODIMP CreateOffscreenPlainSurfaceEx(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                               IDirect3DSurface9** surface, HANDLE* sharedHandle,
                                               DWORD usage) override {
        return realDevice->CreateOffscreenPlainSurfaceEx(width, height, format, pool, surface, sharedHandle,
                                                         usage);
    }
    STDMETHODIMP CreateDepthStencilSurfaceEx(UINT width, UINT height, D3DFORMAT format,
                                             D3DMULTISAMPLE_TYPE multiSample, DWORD multisampleQuality,
                                             WINBOOL discard, IDirect3DSurface9** surface,
                                             HANDLE* sharedHandle, DWORD usage) override {
        return realDevice->CreateDepthStencilSurfaceEx(width, height, format, multiSample, multisampleQuality,
                                                       discard, surface, sharedHandle, usage);
    }
    STDMETHODIMP ResetEx(D3DPRESENT_PARAMETERS* presentationParameters,
                         D3DDISPLAYMODEEX* fullScreenMode) override;
    STDMETHODIMP GetDisplayModeEx(UINT swapChain, D3DDISPLAYMODEEX* mode,
                                  D3DDISPLAYROTATION* rotation) override {
        return realDevice->GetDisplayModeEx(swapChain, mode, rotation);
    }
};

// The proxy the game gets for a device that `direct3D` created: the Ex proxy when the device
// answers for IDirect3DDevice9Ex. Takes over the caller's reference; without memory for a
// proxy the device itself comes back.
IDirect3DDevice9* WrapDevice(IDirect3DDevice9* real, const Settings* settings,
                             Direct3DProxyLink& direct3D) noexcept;
