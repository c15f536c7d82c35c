#include "graphics/device_proxy_core.h"

#include "base/no_throw.h"
#include "graphics/direct3d_swap_chain9ex_api_wrapper.h"

#include <wrl/client.h>

#include <mutex>
#include <new>

DeviceProxyCore::DeviceProxyCore(const Settings* settings, Direct3DProxyLink& direct3D) noexcept
    : settings(settings), direct3D(direct3D) {
    direct3D.Hold();
}

// The overlay is gone with the game's last reference; what is left is the hold.
DeviceProxyCore::~DeviceProxyCore() { direct3D.DropHold(); }

void DeviceProxyCore::ApplyWindowedOverride(D3DPRESENT_PARAMETERS& parameters) noexcept {
    parameters.BackBufferFormat = D3DFMT_A8R8G8B8;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.FullScreen_RefreshRateInHz = 0;
    parameters.Windowed = TRUE;
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
}

void DeviceProxyCore::CreateOverlay(IDirect3DDevice9* device) noexcept {
    RunWithoutThrowing([&] {
        static const Settings defaults;
        const Settings& sizes = settings != nullptr ? *settings : defaults;
        overlay.Create(device, sizes.FontSize1, sizes.FontSize2);
    });
}

void DeviceProxyCore::BeforePresent(IDirect3DDevice9* device, PresentRoute route) noexcept {
    const OverlayState state = overlayState;
    if (state == DRAWN) return;
    // Once only: a game whose frames begin through another pointer than the proxy's, and that
    // moves from one route to the other, loses the overlay in one frame at most.
    if (state == (route == PresentRoute::Device ? PRESENTED_BY_SWAP_CHAIN : PRESENTED_BY_DEVICE)) {
        overlayState = NOT_DRAWN;
        return;
    }
    if (overlay.Paint(device)) overlayState = DRAWN;
}

void DeviceProxyCore::AfterPresent(PresentRoute route, HRESULT result) noexcept {
    // A Present that would have waited presented nothing: the game presents the frame again.
    if (overlayState != DRAWN || result == D3DERR_WASSTILLDRAWING) return;
    overlayState = route == PresentRoute::Device ? PRESENTED_BY_DEVICE : PRESENTED_BY_SWAP_CHAIN;
}

IDirect3DSwapChain9* DeviceProxyCore::SwapChainProxy(IDirect3DSwapChain9* real, bool drawsOverlay,
                                                     DeviceProxyLink& device) noexcept {
    std::lock_guard lock(swapChainsLock);
    if (const auto known = swapChains.find(real); known != swapChains.end()) {
        known->second->AdoptGameReference();
        return known->second->GameSwapChain();
    }
    SwapChainProxyLink* proxy = nullptr;
    Microsoft::WRL::ComPtr<IDirect3DSwapChain9Ex> extended;
    if (SUCCEEDED(real->QueryInterface(__uuidof(IDirect3DSwapChain9Ex),
                                       reinterpret_cast<void**>(extended.GetAddressOf())))) {
        // The Ex interface's reference (the same object) stands for the one handed out.
        if (auto* made =
                new (std::nothrow) Direct3DSwapChain9ExAPIWrapper(extended.Get(), device, drawsOverlay)) {
            extended.Detach();
            real->Release();
            proxy = made;
        }
    } else {
        proxy = new (std::nothrow) Direct3DSwapChain9APIWrapper(real, device, drawsOverlay);
    }
    // Without memory for the proxy the game still gets its swap chain, without the overlay.
    if (proxy == nullptr) return real;
    // Uncached (out of memory), it is still the game's proxy, only not handed out again.
    RunWithoutThrowing([&] { swapChains.emplace(real, proxy); });
    return proxy->GameSwapChain();
}

IDirect3D9* DeviceProxyCore::Direct3DFor(IDirect3D9* real) noexcept {
    if (real != direct3D.RealDirect3D()) return real;
    direct3D.AdoptGameReference();
    return direct3D.GameDirect3D();
}
