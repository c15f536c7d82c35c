/*
 * Holds the device proxy methods that do more than forward: reference counting, handing out
 * related objects, Reset and Present. Each pairs a call on the real device with work in `core`,
 * and the order of the two matters. Objects the real device returns are swapped for proxies only
 * after a successful call.
 */
#include "graphics/direct3d_device9_api_wrapper.h"

#include "base/no_throw.h"

// `realDevice` owns the reference before the body runs, so the overlay is built on a device that
// is already held.
template <typename Interface>
BasicDirect3DDevice9APIWrapper<Interface>::BasicDirect3DDevice9APIWrapper(
    Interface* real, const Settings* settings, Direct3DProxyLink& direct3D) noexcept
    : realDevice(real), core(settings, direct3D) {
    core.CreateOverlay(real);
}

template <typename Interface>
HRESULT BasicDirect3DDevice9APIWrapper<Interface>::QueryInterface(REFIID iid, void** object) {
    // Both interface types are named so that an Ex proxy can answer for the plain device interface
    // too; for the plain proxy the two are the same.
    return realDevice.template QueryInterface<IDirect3DDevice9, Interface>(this, iid, object);
}

template <typename Interface>
ULONG BasicDirect3DDevice9APIWrapper<Interface>::AddRef() {
    return realDevice.AddRef();
}

template <typename Interface>
ULONG BasicDirect3DDevice9APIWrapper<Interface>::Release() {
    // Until the game's last reference goes, the real device's own count is the answer.
    if (!realDevice.DropGameReference()) return realDevice->Release();
    // The overlay's resources hold references to the real device: they go first.
    const auto [count, free] = realDevice.LastGameReferenceGone([this] { core.ReleaseOverlay(); },
                                                                [this] { return realDevice->Release(); });
    // `count` is a local copy, so it outlives the proxy; no member may be touched after the
    // delete.
    if (free) delete this;
    return count;
}

template <typename Interface>
void BasicDirect3DDevice9APIWrapper<Interface>::AdoptGameReference() noexcept {
    // Back to the game after it had let go (through a swap chain it kept): with the overlay.
    if (realDevice.AddGameReference())
        realDevice.GameReferenceBack([this] { core.CreateOverlay(realDevice.Get()); });
}

template <typename Interface>
void BasicDirect3DDevice9APIWrapper<Interface>::DropHold() noexcept {
    // Frees the proxy when this hold was the last thing keeping it.
    if (realDevice.DropHold()) delete this;
}

template <typename Interface>
HRESULT BasicDirect3DDevice9APIWrapper<Interface>::GetDirect3D(IDirect3D9** direct3D) {
    const HRESULT result = realDevice->GetDirect3D(direct3D);
    // A failed call or a null result goes back to the game untouched.
    if (SUCCEEDED(result) && direct3D != nullptr && *direct3D != nullptr)
        *direct3D = core.Direct3DFor(*direct3D);
    return result;
}

// Additional swap chains show the game's other views (tool or second windows): their Present
// draws no overlay, and their GetDevice hands back this proxy.
template <typename Interface>
HRESULT BasicDirect3DDevice9APIWrapper<Interface>::CreateAdditionalSwapChain(
    D3DPRESENT_PARAMETERS* presentationParameters, IDirect3DSwapChain9** swapChain) {
    const HRESULT result = realDevice->CreateAdditionalSwapChain(presentationParameters, swapChain);
    // False marks a chain that does not carry the device's frame.
    if (SUCCEEDED(result) && swapChain != nullptr && *swapChain != nullptr)
        *swapChain = core.SwapChainProxy(*swapChain, false, *this);
    return result;
}

template <typename Interface>
HRESULT BasicDirect3DDevice9APIWrapper<Interface>::GetSwapChain(UINT index, IDirect3DSwapChain9** swapChain) {
    const HRESULT result = realDevice->GetSwapChain(index, swapChain);
    // Swap chain 0 presents the device's frame, as the device's own Present does.
    if (SUCCEEDED(result) && swapChain != nullptr && *swapChain != nullptr)
        *swapChain = core.SwapChainProxy(*swapChain, index == 0, *this);
    return result;
}

template <typename Interface>
HRESULT BasicDirect3DDevice9APIWrapper<Interface>::Reset(D3DPRESENT_PARAMETERS* presentationParameters) {
    // The real Reset is passed as a callback so that `core` can work on both sides of it. It
    // captures by reference and must not be kept beyond this call.
    return core.Reset(realDevice.Get(), presentationParameters,
                      [&] { return realDevice->Reset(presentationParameters); });
}

template <typename Interface>
HRESULT
BasicDirect3DDevice9APIWrapper<Interface>::Present(const RECT* sourceRect, const RECT* destinationRect,
                                                   HWND destinationWindow, const RGNDATA* dirtyRegion) {
    // The overlay has to be in the back buffer before the real Present shows it.
    core.BeforePresent(realDevice.Get(), PresentRoute::Device);
    const HRESULT result = realDevice->Present(sourceRect, destinationRect, destinationWindow, dirtyRegion);
    core.AfterPresent(PresentRoute::Device, result);
    return result;
}

// The template bodies live here, so each interface in use needs its instantiation in this place,
// or linking fails.
template class BasicDirect3DDevice9APIWrapper<IDirect3DDevice9>;
template class BasicDirect3DDevice9APIWrapper<IDirect3DDevice9Ex>;
