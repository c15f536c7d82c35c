#pragma once

#include "base/slim_lock.h"

#include <windows.h>

#include <unknwn.h>

#include <atomic>
#include <mutex>
#include <utility>

// How long a COM proxy lives. Each of the game's references to the proxy stands for one
// reference to the real object, so the counts the game sees are the real object's; the game's
// last reference gives the real one back, whatever else (the overlay's own resources, say)
// still holds the real object. The proxies made from a proxy hold it as the real objects hold
// theirs (a swap chain its device, a device its Direct3D object), without a reference to the
// real object: the proxy stays while they do, and comes back to the game through them (a
// swap chain's GetDevice, a device's GetDirect3D) as the same object.
class ProxyReferences {
  public:
    ProxyReferences() = default;
    ProxyReferences(const ProxyReferences&) = delete;
    ProxyReferences& operator=(const ProxyReferences&) = delete;

    // One more game reference, for a real reference the caller already has (one it added, or
    // one a real call handed out). True when the game held none before.
    bool AddGameReference() noexcept { return gameReferences_.fetch_add(1) == 0; }
    // One game reference fewer; true when it was the last, as far as this thread saw.
    bool DropGameReference() noexcept { return gameReferences_.fetch_sub(1) == 1; }

    // After DropGameReference returned true: unless a game reference came back meanwhile,
    // `gone` runs (the proxy's own clean-up) and the game's hold on the proxy ends. Then
    // `releaseReal` gives back the real reference. Returns its count, and whether the proxy
    // is to be freed (after this returns: nothing holds it any more).
    template <typename Gone, typename ReleaseReal>
    std::pair<ULONG, bool> LastGameReferenceGone(Gone&& gone, ReleaseReal&& releaseReal) noexcept {
        std::lock_guard lock(transition_);
        if (gameReferences_.load() != 0 || !gameHolds_) return {releaseReal(), false};
        gone();
        gameHolds_ = false;
        const ULONG count = releaseReal();
        return {count, --holds_ == 0};
    }

    // After AddGameReference returned true: when the game had let go of the proxy, `back`
    // runs (what the proxy needs again) and the game holds it again.
    template <typename Back>
    void GameReferenceBack(Back&& back) noexcept {
        std::lock_guard lock(transition_);
        if (gameHolds_ || gameReferences_.load() == 0) return;
        gameHolds_ = true;
        ++holds_;
        back();
    }

    // The holds of the proxies made from this one. DropHold returns true when the proxy is to
    // be freed.
    void Hold() noexcept {
        std::lock_guard lock(transition_);
        ++holds_;
    }
    bool DropHold() noexcept {
        std::lock_guard lock(transition_);
        return --holds_ == 0;
    }

  private:
    std::atomic<ULONG> gameReferences_{1};
    SlimLock transition_;
    bool gameHolds_ = true; // under transition_
    ULONG holds_ = 1;       // under transition_: the game's hold and the others'
};

// The real object behind a COM proxy, and the proxy's references (above).
template <typename Interface>
class ProxiedObject : public ProxyReferences {
  public:
    // Takes over the caller's reference to `real` as the game's first one.
    explicit ProxiedObject(Interface* real) noexcept : real_(real) {}

    // Valid while the game, or a proxy made from this one, holds the real object.
    Interface* operator->() const noexcept { return real_; }
    Interface* Get() const noexcept { return real_; }

    // Hands back `proxy` for the interfaces it implements (`Answered`, and IUnknown). For any
    // other interface the real object's answer goes back unchanged: the proxy would be called
    // through slots it does not have.
    template <typename... Answered>
    HRESULT QueryInterface(void* proxy, REFIID iid, void** object) noexcept {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        const HRESULT result = real_->QueryInterface(iid, object);
        if (result == S_OK && ((iid == __uuidof(Answered)) || ... || (iid == __uuidof(IUnknown)))) {
            // The real object's reference now stands for the game's one to the proxy.
            AddGameReference();
            *object = proxy;
        }
        return result;
    }

    // The game's own AddRef: it holds a reference already.
    ULONG AddRef() noexcept {
        AddGameReference();
        return real_->AddRef();
    }

  private:
    Interface* real_;
};
