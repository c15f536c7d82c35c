#include "graphics/direct3d9_hook.h"

#include "base/module_pin.h"
#include "base/startup_error.h"
#include "graphics/direct3d9ex_api_wrapper.h"
#include "graphics/interception_error_text.h"
#include "hooking/hook_engine.h"

#include <wrl/client.h>

#include <new>

Direct3DCreate9Function realDirect3DCreate9 = nullptr;
Direct3DCreate9ExFunction realDirect3DCreate9Ex = nullptr;

namespace {

const Settings* proxySettings = nullptr;
// Which attaches were requested, so the detach asks for nothing else: a request that fails
// would make the engine drop the whole shutdown transaction, the other hooks' detaches too.
bool create9Requested = false;
bool create9ExRequested = false;
// A d3d9.dll whose one function creates its object through the other's entry point hands the
// game one proxy, not a proxy of a proxy.
thread_local bool creating = false;

class Creating {
  public:
    Creating() noexcept { creating = true; }
    Creating(const Creating&) = delete;
    Creating& operator=(const Creating&) = delete;
    ~Creating() { creating = false; }
};

// The proxies for real objects, taking over their references. Without memory for a proxy the
// real object comes back.
template <typename Proxy, typename Real>
Real* Wrap(Real* real) noexcept {
    Proxy* proxy = new (std::nothrow) Proxy(real, proxySettings);
    if (proxy == nullptr) return real;
    PinModule();
    return proxy;
}

// The Ex proxy for an object that answers for IDirect3D9Ex.
IDirect3D9* WrapAny(IDirect3D9* real) noexcept {
    Microsoft::WRL::ComPtr<IDirect3D9Ex> extended;
    if (FAILED(
            real->QueryInterface(__uuidof(IDirect3D9Ex), reinterpret_cast<void**>(extended.GetAddressOf()))))
        return Wrap<Direct3D9APIWrapper>(real);
    // The Ex interface's reference (the same object) stands for the caller's.
    real->Release();
    return Wrap<Direct3D9ExAPIWrapper>(extended.Detach());
}

LONG Attach(void** function, void* replacement, bool& requested) {
    const LONG result = AttachHook(function, replacement);
    requested = result == NO_ERROR;
    if (result != NO_ERROR) ReportStartupError(HookAttachFailedText(result));
    return result;
}

LONG Detach(void** function, void* replacement, bool& requested) {
    if (!requested) return NO_ERROR;
    requested = false;
    return DetachHook(function, replacement);
}

} // namespace

IDirect3D9* WINAPI HookedDirect3DCreate9(UINT sdkVersion) {
    if (creating) return realDirect3DCreate9(sdkVersion);
    const Creating scope;
    IDirect3D9* real = realDirect3DCreate9(sdkVersion);
    return real != nullptr ? WrapAny(real) : nullptr;
}

HRESULT WINAPI HookedDirect3DCreate9Ex(UINT sdkVersion, IDirect3D9Ex** direct3D) {
    if (creating) return realDirect3DCreate9Ex(sdkVersion, direct3D);
    const Creating scope;
    const HRESULT result = realDirect3DCreate9Ex(sdkVersion, direct3D);
    if (SUCCEEDED(result) && direct3D != nullptr && *direct3D != nullptr)
        *direct3D = Wrap<Direct3D9ExAPIWrapper>(*direct3D);
    return result;
}

Direct3D9HookResults AttachDirect3D9Hook(const Settings* settings) {
    proxySettings = settings;
    HMODULE d3d9 = GetModuleHandleW(L"d3d9.dll");
    if (d3d9 == nullptr) d3d9 = LoadLibraryW(L"d3d9.dll");
    if (d3d9 == nullptr) {
        ReportStartupError(D3D9_LOAD_FAILED_TEXT);
        return {ERROR_MOD_NOT_FOUND, ERROR_MOD_NOT_FOUND};
    }
    realDirect3DCreate9 = reinterpret_cast<Direct3DCreate9Function>(
        reinterpret_cast<void*>(GetProcAddress(d3d9, "Direct3DCreate9")));
    if (realDirect3DCreate9 == nullptr) {
        ReportStartupError(D3D9_ENTRY_MISSING_TEXT);
        return {ERROR_PROC_NOT_FOUND, ERROR_PROC_NOT_FOUND};
    }
    Direct3D9HookResults results;
    results.create9 = Attach(reinterpret_cast<void**>(&realDirect3DCreate9),
                             reinterpret_cast<void*>(&HookedDirect3DCreate9), create9Requested);
    // After a refusal the transaction takes no more requests.
    if (results.create9 != NO_ERROR) {
        results.create9Ex = results.create9;
        return results;
    }
    realDirect3DCreate9Ex = reinterpret_cast<Direct3DCreate9ExFunction>(
        reinterpret_cast<void*>(GetProcAddress(d3d9, "Direct3DCreate9Ex")));
    if (realDirect3DCreate9Ex == nullptr) {
        results.create9Ex = ERROR_PROC_NOT_FOUND;
        return results;
    }
    results.create9Ex = Attach(reinterpret_cast<void**>(&realDirect3DCreate9Ex),
                               reinterpret_cast<void*>(&HookedDirect3DCreate9Ex), create9ExRequested);
    return results;
}

LONG DetachDirect3D9Hook() {
    const LONG create9Ex = Detach(reinterpret_cast<void**>(&realDirect3DCreate9Ex),
                                  reinterpret_cast<void*>(&HookedDirect3DCreate9Ex), create9ExRequested);
    const LONG create9 = Detach(reinterpret_cast<void**>(&realDirect3DCreate9),
                                reinterpret_cast<void*>(&HookedDirect3DCreate9), create9Requested);
    return create9 != NO_ERROR ? create9 : create9Ex;
}
