#include "graphics/direct3d9_hook.h"

#include "base/module_pin.h"
#include "base/startup_error.h"
#include "graphics/direct3d9_api_wrapper.h"
#include "graphics/interception_error_text.h"
#include "hooking/hook_engine.h"

#include <new>

Direct3DCreate9Function realDirect3DCreate9 = nullptr;

namespace {

const Settings* proxySettings = nullptr;
// Whether the attach was requested, so the detach asks for nothing else: a request that fails
// would make the engine drop the whole shutdown transaction, the other hooks' detaches too.
bool attachRequested = false;

} // namespace

IDirect3D9* WINAPI HookedDirect3DCreate9(UINT sdkVersion) {
    IDirect3D9* real = realDirect3DCreate9(sdkVersion);
    if (real == nullptr) return nullptr;
    auto* wrapper = new (std::nothrow) Direct3D9APIWrapper(real, proxySettings);
    // Without memory for the proxy the game still gets its Direct3D, without the overlay.
    if (wrapper == nullptr) return real;
    PinModule();
    return wrapper;
}

LONG AttachDirect3D9Hook(const Settings* settings) {
    proxySettings = settings;
    HMODULE d3d9 = GetModuleHandleW(L"d3d9.dll");
    if (d3d9 == nullptr) d3d9 = LoadLibraryW(L"d3d9.dll");
    if (d3d9 == nullptr) {
        ReportStartupError(D3D9_LOAD_FAILED_TEXT);
        return ERROR_MOD_NOT_FOUND;
    }
    realDirect3DCreate9 = reinterpret_cast<Direct3DCreate9Function>(
        reinterpret_cast<void*>(GetProcAddress(d3d9, "Direct3DCreate9")));
    if (realDirect3DCreate9 == nullptr) {
        ReportStartupError(D3D9_ENTRY_MISSING_TEXT);
        return ERROR_PROC_NOT_FOUND;
    }
    const LONG result = AttachHook(reinterpret_cast<void**>(&realDirect3DCreate9),
                                   reinterpret_cast<void*>(&HookedDirect3DCreate9));
    attachRequested = result == NO_ERROR;
    if (result != NO_ERROR) ReportStartupError(HookAttachFailedText(result));
    return result;
}

LONG DetachDirect3D9Hook() {
    if (!attachRequested) return NO_ERROR;
    attachRequested = false;
    return DetachHook(reinterpret_cast<void**>(&realDirect3DCreate9),
                      reinterpret_cast<void*>(&HookedDirect3DCreate9));
}
