#include "graphics/direct3d_swap_chain9_api_wrapper.h"

#include "base/no_throw.h"

#include <mutex>
#include <tuple>

template <typename Interface>
BasicDirect3DSwapChain9APIWrapper<Interface>::BasicDirect3DSwapChain9APIWrapper(Interface* real,
                                                                                DeviceProxyLink& device,
                                                                                bool drawsOverlay) noexcept
    : realSwapChain(real), device(device), drawsOverlay(drawsOverlay) {
    device.Hold();
}

template <typename Interface>
HRESULT BasicDirect3DSwapChain9APIWrapper<Interface>::QueryInterface(REFIID iid, void** object) {
    return realSwapChain.template QueryInterface<IDirect3DSwapChain9, Interface>(this, iid, object);
}

template <typename Interface>
ULONG BasicDirect3DSwapChain9APIWrapper<Interface>::Release() {
    if (!realSwapChain.DropGameReference()) return realSwapChain->Release();
    // Under the device's lock, so that its GetSwapChain cannot hand this proxy out meanwhile.
    DeviceProxyLink& owner = device;
    ULONG count = 0;
    bool free = false;
    {
        std::lock_guard lock(owner.SwapChainLock());
        std::tie(count, free) =
            realSwapChain.LastGameReferenceGone([] {}, [this] { return realSwapChain->Release(); });
        if (free) owner.ForgetSwapChain(realSwapChain.Get());
    }
    if (free) {
        delete this;
        owner.DropHold();
    }
    return count;
}

template <typename Interface>
void BasicDirect3DSwapChain9APIWrapper<Interface>::AdoptGameReference() noexcept {
    if (realSwapChain.AddGameReference()) realSwapChain.GameReferenceBack([] {});
}

template <typename Interface>
HRESULT BasicDirect3DSwapChain9APIWrapper<Interface>::Present(const RECT* sourceRect,
                                                              const RECT* destinationRect,
                                                              HWND destinationWindow,
                                                              const RGNDATA* dirtyRegion, DWORD flags) {
    if (!drawsOverlay)
        return realSwapChain->Present(sourceRect, destinationRect, destinationWindow, dirtyRegion, flags);
    device.BeforePresent(PresentRoute::SwapChain);
    const HRESULT result =
        realSwapChain->Present(sourceRect, destinationRect, destinationWindow, dirtyRegion, flags);
    device.AfterPresent(PresentRoute::SwapChain, result);
    return result;
}

template <typename Interface>
HRESULT BasicDirect3DSwapChain9APIWrapper<Interface>::GetDevice(IDirect3DDevice9** deviceOut) {
    const HRESULT result = realSwapChain->GetDevice(deviceOut);
    // The real device's reference now stands for the game's one to its proxy.
    if (SUCCEEDED(result) && deviceOut != nullptr && *deviceOut == device.RealDevice()) {
        device.AdoptGameReference();
        *deviceOut = device.GameDevice();
    }
    return result;
}

template class BasicDirect3DSwapChain9APIWrapper<IDirect3DSwapChain9>;
template class BasicDirect3DSwapChain9APIWrapper<IDirect3DSwapChain9Ex>;
