#pragma once

#include "config/settings.h"
#include "graphics/proxied_object.h"
#include "graphics/proxy_links.h"

#include <d3d9.h>

// What the game holds in place of its IDirect3D9 (Direct3D9APIWrapper) or IDirect3D9Ex
// (Direct3D9ExAPIWrapper, which adds the Ex methods). Every method forwards to the real object;
// CreateDevice (and CreateDeviceEx) also subclass the game's window, apply forced windowed mode
// and hand out a device proxy, which holds this proxy as the real device holds the real object.
// The methods keep the interface's slot order.
template <typename Interface>
class BasicDirect3D9APIWrapper : public Interface, public Direct3DProxyLink {
  public:
    // Takes over the caller's reference to `real`. `settings` (may be none) outlives the proxy.
    BasicDirect3D9APIWrapper(Interface* real, const Settings* settings) noexcept
        : realDirect3D(real), settings(settings) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override { return realDirect3D.AddRef(); }
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP RegisterSoftwareDevice(void* initializeFunction) override {
        return realDirect3D->RegisterSoftwareDevice(initializeFunction);
    }
    STDMETHODIMP_(UINT) GetAdapterCount() override { return realDirect3D->GetAdapterCount(); }
    STDMETHODIMP GetAdapterIdentifier(UINT adapter, DWORD flags,
                                      D3DADAPTER_IDENTIFIER9* identifier) override {
        return realDirect3D->GetAdapterIdentifier(adapter, flags, identifier);
    }
    STDMETHODIMP_(UINT) GetAdapterModeCount(UINT adapter, D3DFORMAT format) override {
        return realDirect3D->GetAdapterModeCount(adapter, format);
    }
    STDMETHODIMP EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* mode) override {
        return realDirect3D->EnumAdapterModes(adapter, format, index, mode);
    }
    STDMETHODIMP GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
        return realDirect3D->GetAdapterDisplayMode(adapter, mode);
    }
    STDMETHODIMP CheckDeviceType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT displayFormat,
                                 D3DFORMAT backBufferFormat, WINBOOL windowed) override {
        return realDirect3D->CheckDeviceType(adapter, deviceType, displayFormat, backBufferFormat, windowed);
    }
    STDMETHODIMP CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                                   D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override {
        return realDirect3D->CheckDeviceFormat(adapter, deviceType, adapterFormat, usage, resourceType,
                                               checkFormat);
    }
    STDMETHODIMP CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT surfaceFormat,
                                            WINBOOL windowed, D3DMULTISAMPLE_TYPE multiSampleType,
                                            DWORD* qualityLevels) override {
        return realDirect3D->CheckDeviceMultiSampleType(adapter, deviceType, surfaceFormat, windowed,
                                                        multiSampleType, qualityLevels);
    }
    STDMETHODIMP CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                        D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override {
        return realDirect3D->CheckDepthStencilMatch(adapter, deviceType, adapterFormat, renderTargetFormat,
                                                    depthStencilFormat);
    }
    STDMETHODIMP CheckDeviceFormatConversion(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT sourceFormat,
                                             D3DFORMAT targetFormat) override {
        return realDirect3D->CheckDeviceFormatConversion(adapter, deviceType, sourceFormat, targetFormat);
    }
    STDMETHODIMP GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) override {
        return realDirect3D->GetDeviceCaps(adapter, deviceType, caps);
    }
    STDMETHODIMP_(HMONITOR) GetAdapterMonitor(UINT adapter) override {
        return realDirect3D->GetAdapterMonitor(adapter);
    }
    STDMETHODIMP CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                              D3DPRESENT_PARAMETERS* presentationParameters,
                              IDirect3DDevice9** device) override;

    IDirect3D9* RealDirect3D() const noexcept override { return realDirect3D.Get(); }
    IDirect3D9* GameDirect3D() noexcept override { return this; }
    void AdoptGameReference() noexcept override;
    void Hold() noexcept override { realDirect3D.Hold(); }
    void DropHold() noexcept override;

  protected:
    // Freed only when neither the game nor a device proxy holds it.
    virtual ~BasicDirect3D9APIWrapper() = default;

    // Around the real device creation: before it the window procedure and forced windowed mode
    // (true when applied), after it the proxy for what it made. Returns the real result.
    bool PrepareDeviceCreation(HWND focusWindow, D3DPRESENT_PARAMETERS* presentationParameters) noexcept;
    HRESULT FinishDeviceCreation(HRESULT result, const D3DPRESENT_PARAMETERS* presentationParameters,
                                 IDirect3DDevice9** device) noexcept;

    ProxiedObject<Interface> realDirect3D;
    // Not owned. Null means that windowed mode is not forced; the pointer is also handed on to the
    // device proxy.
    const Settings* settings;
};

class Direct3D9APIWrapper final : public BasicDirect3D9APIWrapper<IDirect3D9> {
  public:
    using BasicDirect3D9APIWrapper::BasicDirect3D9APIWrapper;
};
