/*
 * Forwards the game's calls to the real DirectInput object and changes the outcome only of device
 * creation, where the new device is swapped for a proxy. The proxy keeps no reference count of its
 * own: the real object's count decides when both go. The flag given at construction is handed on
 * to each device proxy, which uses it to pick the structure for its type query.
 */
#include "input/proxy_direct_input8.h"

#include "base/module_log.h"

#include "input/proxy_direct_input_device8.h"

#include <new>

CProxyDirectInput8A::CProxyDirectInput8A(IDirectInput8A* realDirectInput, bool wide)
    : realDirectInput(realDirectInput), wide(wide) {}

HRESULT CProxyDirectInput8A::QueryInterface(REFIID riid, void** object) {
    return realDirectInput->QueryInterface(riid, object);
}

ULONG CProxyDirectInput8A::AddRef() { return realDirectInput->AddRef(); }

ULONG CProxyDirectInput8A::Release() {
    const ULONG count = realDirectInput->Release();
    // The count sits in a local because no member may be touched once the proxy has deleted
    // itself.
    if (count == 0) delete this;
    return count;
}

HRESULT CProxyDirectInput8A::CreateDevice(REFGUID guid, LPDIRECTINPUTDEVICE8A* device, LPUNKNOWN outer) {
    // The real device arrives with one reference, which the proxy takes over, so no AddRef follows
    // below.
    const HRESULT result = realDirectInput->CreateDevice(guid, device, outer);
    // Other success codes hand out the real device; a missing device is not wrapped.
    if (result != DI_OK || device == nullptr || *device == nullptr) return result;
    // Without memory for a proxy the game keeps the real device and its input stays live.
    if (auto* proxy = new (std::nothrow) CProxyDirectInputDevice8(*device, wide)) {
        *device = proxy;
        // Data1 is the first 32 bits of the GUID, printed as eight hex digits; the cast matches
        // the %lX format.
        LogLine(L"DirectInput device {%08lX-...} proxied", static_cast<unsigned long>(guid.Data1));
    }
    return result;
}

// The callback receives descriptions of devices, not device objects, so there is nothing to wrap
// here.
HRESULT CProxyDirectInput8A::EnumDevices(DWORD deviceType, LPDIENUMDEVICESCALLBACKA callback, LPVOID context,
                                         DWORD flags) {
    return realDirectInput->EnumDevices(deviceType, callback, context, flags);
}

HRESULT CProxyDirectInput8A::GetDeviceStatus(REFGUID instance) {
    return realDirectInput->GetDeviceStatus(instance);
}

HRESULT CProxyDirectInput8A::RunControlPanel(HWND owner, DWORD flags) {
    return realDirectInput->RunControlPanel(owner, flags);
}

HRESULT CProxyDirectInput8A::Initialize(HINSTANCE instance, DWORD version) {
    return realDirectInput->Initialize(instance, version);
}

HRESULT CProxyDirectInput8A::FindDevice(REFGUID guid, LPCSTR name, LPGUID instance) {
    return realDirectInput->FindDevice(guid, name, instance);
}

HRESULT CProxyDirectInput8A::EnumDevicesBySemantics(LPCSTR userName, LPDIACTIONFORMATA format,
                                                    LPDIENUMDEVICESBYSEMANTICSCBA callback, LPVOID context,
                                                    DWORD flags) {
    return realDirectInput->EnumDevicesBySemantics(userName, format, callback, context, flags);
}

HRESULT CProxyDirectInput8A::ConfigureDevices(LPDICONFIGUREDEVICESCALLBACK callback,
                                              LPDICONFIGUREDEVICESPARAMSA parameters, DWORD flags,
                                              LPVOID context) {
    return realDirectInput->ConfigureDevices(callback, parameters, flags, context);
}
