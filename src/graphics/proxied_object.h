#pragma once

#include <windows.h>
#include <wrl/client.h>

#include <atomic>

// The real object behind a COM proxy, with the proxy's own count of the game's references.
// Each game reference stands for one reference to the real object, so the counts the game
// sees are the real object's; the proxy goes with the game's last reference, whatever else
// (the overlay's own resources, say) still holds the real object.
template <typename Interface>
class ProxiedObject {
  public:
    // Takes over the caller's reference to `real` as the game's first one.
    explicit ProxiedObject(Interface* real) noexcept { *real_.GetAddressOf() = real; }

    Interface* operator->() const noexcept { return real_.Get(); }
    Interface* Get() const noexcept { return real_.Get(); }

    // Hands back `proxy` for the proxied interface and IUnknown. For any other interface the
    // real object's answer goes back unchanged: the proxy would be called through slots it
    // does not have.
    HRESULT QueryInterface(Interface* proxy, REFIID iid, void** object) noexcept {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        const HRESULT result = real_->QueryInterface(iid, object);
        if (result == S_OK && (iid == __uuidof(Interface) || iid == __uuidof(IUnknown))) {
            ++gameReferences_;
            *object = proxy;
        }
        return result;
    }

    ULONG AddRef() noexcept {
        ++gameReferences_;
        return real_.Get()->AddRef();
    }

    // Drops one of the game's references; true when it was the last. The real reference it
    // stood for is the caller's to release: through operator-> before the last, by
    // ReleaseLast at the last.
    bool DropGameReference() noexcept { return --gameReferences_ == 0; }

    // Releases the real reference that stood for the game's last one; returns the real count.
    ULONG ReleaseLast() noexcept { return real_.Reset(); }

  private:
    Microsoft::WRL::ComPtr<Interface> real_;
    std::atomic<ULONG> gameReferences_{1};
};
