#pragma once

#include "base/slim_lock.h"

#include <windows.h>

#include <d3d9.h>

// What a proxy needs of the proxy it was made from: a device proxy of its Direct3D proxy, a
// swap chain proxy of its device proxy. The one made holds the other (ProxyReferences) for as
// long as it lives, and hands it back to the game where the real object would hand back the
// real one.

class Direct3DProxyLink {
  public:
    // The real object behind the proxy, and the proxy as the game holds it.
    virtual IDirect3D9* RealDirect3D() const noexcept = 0;
    virtual IDirect3D9* GameDirect3D() noexcept = 0;
    // A reference to the real object that a real call handed out now stands for one more
    // game reference to the proxy.
    virtual void AdoptGameReference() noexcept = 0;
    virtual void Hold() noexcept = 0;
    // May free the proxy.
    virtual void DropHold() noexcept = 0;

  protected:
    ~Direct3DProxyLink() = default;
};

// How a frame reached Present: the device's own (Present, PresentEx) or a swap chain's.
enum class PresentRoute { Device, SwapChain };

class DeviceProxyLink {
  public:
    virtual IDirect3DDevice9* RealDevice() const noexcept = 0;
    virtual IDirect3DDevice9* GameDevice() noexcept = 0;
    virtual void AdoptGameReference() noexcept = 0;
    virtual void Hold() noexcept = 0;
    virtual void DropHold() noexcept = 0;

    // Around each Present through `route`: draws the overlay into the frame about to be
    // presented, and learns how the real Present went.
    virtual void BeforePresent(PresentRoute route) noexcept = 0;
    virtual void AfterPresent(PresentRoute route, HRESULT result) noexcept = 0;
    // A swap chain proxy decides under this lock whether it goes, and forgets itself here.
    virtual SlimLock& SwapChainLock() noexcept = 0;
    virtual void ForgetSwapChain(IDirect3DSwapChain9* real) noexcept = 0;

  protected:
    ~DeviceProxyLink() = default;
};

class SwapChainProxyLink {
  public:
    virtual IDirect3DSwapChain9* GameSwapChain() noexcept = 0;
    virtual void AdoptGameReference() noexcept = 0;

  protected:
    ~SwapChainProxyLink() = default;
};
