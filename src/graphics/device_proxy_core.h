#pragma once

#include "base/slim_lock.h"
#include "config/settings.h"
#include "graphics/device_overlay.h"
#include "graphics/proxy_links.h"

#include <windows.h>

#include <d3d9.h>

#include <atomic>
#include <map>

// What a device proxy does besides forwarding, whichever interface it proxies: the overlay on
// its real device, drawn once into each frame presented (through the device's Present or its
// first swap chain's); the overlay's part of a reset; one proxy for each real swap chain the
// device hands out; and the Direct3D proxy the device was made by, which it holds.
class DeviceProxyCore {
  public:
    DeviceProxyCore(const Settings* settings, Direct3DProxyLink& direct3D) noexcept;
    DeviceProxyCore(const DeviceProxyCore&) = delete;
    DeviceProxyCore& operator=(const DeviceProxyCore&) = delete;
    ~DeviceProxyCore();

    static void ApplyWindowedOverride(D3DPRESENT_PARAMETERS& parameters) noexcept;
    // Whether forced windowed mode rewrites `parameters` (none: nothing to rewrite).
    static bool ForcesWindowed(const Settings* settings, const D3DPRESENT_PARAMETERS* parameters) {
        return parameters != nullptr && settings != nullptr && settings->Windowed;
    }
    bool ForcesWindowed(const D3DPRESENT_PARAMETERS* parameters) const {
        return ForcesWindowed(settings, parameters);
    }

    // The overlay on `device`: made at creation, after a successful reset and when the game
    // takes a device back that it had let go of; released with the game's last reference.
    void CreateOverlay(IDirect3DDevice9* device) noexcept;
    void ReleaseOverlay() noexcept { overlay.Release(); }

    // The real reset `reset` of `device` with `parameters`, forced windowed mode applied, and
    // the overlay's part around it. Returns the real result.
    template <typename RealReset>
    HRESULT Reset(IDirect3DDevice9* device, D3DPRESENT_PARAMETERS* parameters, RealReset&& reset) noexcept {
        overlay.SuspendForReset();
        if (ForcesWindowed(parameters)) ApplyWindowedOverride(*parameters);
        const HRESULT result = reset();
        overlayState = NOT_DRAWN;
        if (SUCCEEDED(result)) CreateOverlay(device);
        return result;
    }

    // The game starts drawing a new frame (BeginScene, Clear).
    void FrameBegun() noexcept { overlayState = NOT_DRAWN; }
    // Draws the overlay into the frame about to be presented through `route`, unless the frame
    // has it already: a Present that did not happen yet (D3DERR_WASSTILLDRAWING), or one that
    // presented it just before through the other route, with no frame begun since (a game that
    // presents each frame through both).
    void BeforePresent(IDirect3DDevice9* device, PresentRoute route) noexcept;
    void AfterPresent(PresentRoute route, HRESULT result) noexcept;

    // The proxy of a real swap chain the device handed out, taking over that reference: the
    // same proxy while the game holds it. `drawsOverlay`: the device's first implicit swap
    // chain, whose Present shows the device's frame. The real swap chain itself when no proxy
    // can be made.
    IDirect3DSwapChain9* SwapChainProxy(IDirect3DSwapChain9* real, bool drawsOverlay,
                                        DeviceProxyLink& device) noexcept;
    SlimLock& SwapChainLock() noexcept { return swapChainsLock; }
    // Called with SwapChainLock held.
    void ForgetSwapChain(IDirect3DSwapChain9* real) noexcept { swapChains.erase(real); }

    // The Direct3D proxy for the real object a real call handed out, taking over that
    // reference; the real object itself when it is another than the proxy's.
    IDirect3D9* Direct3DFor(IDirect3D9* real) noexcept;

  private:
    const Settings* settings;
    Direct3DProxyLink& direct3D;
    DeviceOverlay overlay;
    // Where the frame's overlay is: not drawn, drawn into the back buffer and not presented yet,
    // or presented through a route. Set back to NOT_DRAWN when a frame begins.
    enum OverlayState { NOT_DRAWN, DRAWN, PRESENTED_BY_DEVICE, PRESENTED_BY_SWAP_CHAIN };
    std::atomic<OverlayState> overlayState{NOT_DRAWN};
    SlimLock swapChainsLock;
    std::map<IDirect3DSwapChain9*, SwapChainProxyLink*> swapChains; // under swapChainsLock
};
