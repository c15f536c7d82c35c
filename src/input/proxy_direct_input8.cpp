#include "input/proxy_direct_input8.h"

#include "base/module_log.h"

#include "base/no_throw.h"
#include "input/proxy_direct_input_device8.h"

#include <cstdio>
#include <iterator>
#include <new>
#include <string>

namespace {

// The device's product name ("Keyboard", a wheel's model), read as the game reads it; empty
// when the device tells none.
std::wstring ProductName(IDirectInputDevice8A* device, bool wide) {
    if (wide) {
        DIDEVICEINSTANCEW instance{};
        instance.dwSize = sizeof instance;
        if (FAILED(reinterpret_cast<IDirectInputDevice8W*>(device)->GetDeviceInfo(&instance))) return {};
        instance.tszProductName[std::size(instance.tszProductName) - 1] = L'\0';
        return instance.tszProductName;
    }
    DIDEVICEINSTANCEA instance{};
    instance.dwSize = sizeof instance;
    if (FAILED(device->GetDeviceInfo(&instance))) return {};
    instance.tszProductName[std::size(instance.tszProductName) - 1] = '\0';
    wchar_t name[std::size(instance.tszProductName)];
    if (MultiByteToWideChar(CP_ACP, 0, instance.tszProductName, -1, name,
                            static_cast<int>(std::size(name))) == 0)
        return {};
    return name;
}

void LogDevice(REFGUID guid, const CProxyDirectInputDevice8& proxy, IDirectInputDevice8A* realDevice,
               bool wide) {
    wchar_t id[40];
    std::swprintf(id, std::size(id), L"{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                  guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6],
                  guid.Data4[7]);
    const std::wstring name = ProductName(realDevice, wide);
    LogLine(L"DirectInput device %ls%ls%ls%ls created by the game: %ls", name.empty() ? L"" : L"\"",
            name.c_str(), name.empty() ? L"" : L"\" ", id,
            proxy.Suppressible() ? L"it reads blank to the game while the menu shows"
                                 : L"it stays live while the menu shows (a joystick or gamepad)");
}

// A semantic enumeration's callback and context, and what the devices it is handed are.
struct SemanticEnumeration {
    LPDIENUMDEVICESBYSEMANTICSCBA callback;
    LPVOID context;
    bool wide;
};

// Hands the game's callback a proxy of each device. DirectInput holds the device during the
// callback, and the game keeps it by adding a reference: a proxy the game did not keep goes.
BOOL CALLBACK ProxyEnumeratedDevice(LPCDIDEVICEINSTANCEA instance, LPDIRECTINPUTDEVICE8A device, DWORD flags,
                                    DWORD remaining, LPVOID context) {
    const auto& enumeration = *static_cast<const SemanticEnumeration*>(context);
    auto* proxy =
        device == nullptr ? nullptr : new (std::nothrow) CProxyDirectInputDevice8(device, enumeration.wide);
    if (proxy == nullptr)
        return enumeration.callback(instance, device, flags, remaining, enumeration.context);
    const BOOL result = enumeration.callback(instance, proxy, flags, remaining, enumeration.context);
    proxy->ReleaseWithoutForwarding();
    return result;
}

} // namespace

CProxyDirectInput8A::CProxyDirectInput8A(IDirectInput8A* realDirectInput, bool wide)
    : realDirectInput(realDirectInput), wide(wide) {}

HRESULT CProxyDirectInput8A::QueryInterface(REFIID riid, void** object) {
    const HRESULT result = realDirectInput->QueryInterface(riid, object);
    if (FAILED(result) || object == nullptr || *object == nullptr) return result;
    auto* real = static_cast<IUnknown*>(*object);
    // The object itself (or its IUnknown): this proxy, whose devices are proxies.
    if (real == realDirectInput || IsEqualIID(riid, IID_IUnknown) ||
        IsEqualIID(riid, wide ? IID_IDirectInput8W : IID_IDirectInput8A)) {
        AddRef();
        real->Release();
        *object = static_cast<IDirectInput8A*>(this);
        return result;
    }
    // The object in the other character set: a proxy of its own.
    if (IsEqualIID(riid, wide ? IID_IDirectInput8A : IID_IDirectInput8W)) {
        if (auto* proxy =
                new (std::nothrow) CProxyDirectInput8A(static_cast<IDirectInput8A*>(*object), !wide))
            *object = proxy;
    }
    return result;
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
    const HRESULT result = realDirectInput->CreateDevice(guid, device, outer);
    // Other success codes hand out the real device; a missing device is not wrapped.
    if (result != DI_OK || device == nullptr || *device == nullptr) return result;
    // Without memory for a proxy the game keeps the real device and its input stays live.
    if (auto* proxy = new (std::nothrow) CProxyDirectInputDevice8(*device, wide)) {
        if (ModuleLogActive()) RunWithoutThrowing([&] { LogDevice(guid, *proxy, *device, wide); });
        *device = proxy;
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
    if (callback == nullptr)
        return realDirectInput->EnumDevicesBySemantics(userName, format, callback, context, flags);
    SemanticEnumeration enumeration{callback, context, wide};
    return realDirectInput->EnumDevicesBySemantics(userName, format, &ProxyEnumeratedDevice, &enumeration,
                                                   flags);
}

HRESULT CProxyDirectInput8A::ConfigureDevices(LPDICONFIGUREDEVICESCALLBACK callback,
                                              LPDICONFIGUREDEVICESPARAMSA parameters, DWORD flags,
                                              LPVOID context) {
    return realDirectInput->ConfigureDevices(callback, parameters, flags, context);
}
