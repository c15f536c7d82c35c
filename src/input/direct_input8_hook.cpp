#include "input/direct_input8_hook.h"

#include "base/module_log.h"
#include "base/module_pin.h"
#include "hooking/hook_engine.h"
#include "input/proxy_direct_input8.h"

#include <new>

DirectInput8CreateFunction realDirectInput8Create = &DirectInput8Create;

namespace {

// The version whose interfaces the proxies implement.
constexpr DWORD DIRECTINPUT_VERSION_8 = 0x0800;

} // namespace

HRESULT WINAPI HookedDirectInput8Create(HINSTANCE instance, DWORD, REFIID interfaceId, LPVOID* object,
                                        LPUNKNOWN outer) {
    const HRESULT result =
        realDirectInput8Create(instance, DIRECTINPUT_VERSION_8, interfaceId, object, outer);
    if (FAILED(result) || object == nullptr || *object == nullptr) return result;
    const bool wide = IsEqualIID(interfaceId, IID_IDirectInput8W);
    // Without memory for a proxy the game keeps the real object and its input stays live.
    auto* proxy = new (std::nothrow) CProxyDirectInput8A(static_cast<IDirectInput8A*>(*object), wide);
    if (proxy == nullptr) return result;
    proxy->AddRef();
    // The game now calls into this module on its own: an early FreeLibrary must not unmap it.
    PinModule();
    *object = proxy;
    LogLine(L"DirectInput started by the game (%ls): its keyboards and mice read blank to it while the menu "
            L"shows",
            wide ? L"Unicode" : L"ANSI");
    return result;
}

bool AttachDirectInput8Hook() {
    AttachHook(reinterpret_cast<void**>(&realDirectInput8Create),
               reinterpret_cast<void*>(&HookedDirectInput8Create));
    return true;
}

bool DetachDirectInput8Hook() {
    DetachHook(reinterpret_cast<void**>(&realDirectInput8Create),
               reinterpret_cast<void*>(&HookedDirectInput8Create));
    return true;
}
