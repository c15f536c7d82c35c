/*
 * Declares the proxy the game uses to query adapters and create its device. The queries pass
 * arguments and results through unchanged, so the game decides from the real hardware's answers.
 * CreateDevice is where the proxy steps in, and the reference-counting methods work through
 * ProxiedObject to find the moment when the proxy must go.
 */
#pragma once

#include "config/settings.h"
#include "graphics/proxied_object.h"

#include <d3d9.h>

// What the game holds in place of its IDirect3D9. Every method forwards to the real object;
// CreateDevice also subclasses the game's window, applies forced windowed mode and hands out
// a Direct3DDevice9APIWrapper. The methods keep the interface's slot order.
class Direct3D9APIWrapper : public IDirect3D9 {
  public:
    // Takes over the caller's reference to `real`. `settings` (may be none) outlives the proxy.
    Direct3D9APIWrapper(IDirect3D9* real, const Settings* settings) noexcept;

    // Gives ProxiedObject the proxy's own address along with the request, as the real object knows
    // nothing of the proxy.
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    // Goes through ProxiedObject and not straight to the real object, because Release relies on
    // its record of the game's references.
    STDMETHODIMP_(ULONG) AddRef() override;
    // Returns the real object's count. After the game's last reference the proxy is deleted, and
    // its pointer must not be used again.
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP RegisterSoftwareDevice(void* initializeFunction) override {
        return realDirect3D->RegisterSoftwareDevice(initializeFunction);
    }
    // Adapter numbers are not remapped, so those the game learns here are valid for CreateDevice
    // too.
    STDMETHODIMP_(UINT) GetAdapterCount() override { return realDirect3D->GetAdapterCount(); }
    STDMETHODIMP GetAdapterIdentifier(UINT adapter, DWORD flags,
                                      D3DADAPTER_IDENTIFIER9* identifier) override {
        return realDirect3D->GetAdapterIdentifier(adapter, flags, identifier);
    }
    STDMETHODIMP_(UINT) GetAdapterModeCount(UINT adapter, D3DFORMAT format) override {
        return realDirect3D->GetAdapterModeCount(adapter, format);
    }
    // The index runs from 0 to one less than GetAdapterModeCount gives for the same adapter and
    // format.
    STDMETHODIMP EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* mode) override {
        return realDirect3D->EnumAdapterModes(adapter, format, index, mode);
    }
    STDMETHODIMP GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
        return realDirect3D->GetAdapterDisplayMode(adapter, mode);
    }
    // The game's own windowed flag is tested, even when the Windowed setting will later make
    // CreateDevice override the presentation.
    STDMETHODIMP CheckDeviceType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT displayFormat,
                                 D3DFORMAT backBufferFormat, WINBOOL windowed) override {
        return realDirect3D->CheckDeviceType(adapter, deviceType, displayFormat, backBufferFormat, windowed);
    }
    STDMETHODIMP CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                                   D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override {
        return realDirect3D->CheckDeviceFormat(adapter, deviceType, adapterFormat, usage, resourceType,
                                               checkFormat);
    }
    // A null qualityLevels passes through; Direct3D allows it when the number is not wanted.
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
    // The capabilities are not adjusted for the overlay.
    STDMETHODIMP GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) override {
        return realDirect3D->GetDeviceCaps(adapter, deviceType, caps);
    }
    STDMETHODIMP_(HMONITOR) GetAdapterMonitor(UINT adapter) override {
        return realDirect3D->GetAdapterMonitor(adapter);
    }
    // Returns the real call's result unchanged, also when the proxy could not be allocated and the
    // game keeps the real device.
    STDMETHODIMP CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                              D3DPRESENT_PARAMETERS* presentationParameters,
                              IDirect3DDevice9** device) override;

  private:
    // Only Release frees the proxy.
    virtual ~Direct3D9APIWrapper() = default;

    // Holds the reference taken over by the constructor and tracks the game's references;
    // ReleaseLast gives up the real object just before the proxy is deleted.
    ProxiedObject<IDirect3D9> realDirect3D;
    // Not owned. Null means that windowed mode is not forced; the pointer is also handed on to the
    // device proxy.
    const Settings* settings;
};
