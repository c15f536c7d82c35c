#include "input/proxy_direct_input_device8.h"

#include "input/game_input_lock.h"

#include <cstring>

namespace {

// The record size of DirectInput 8, with which the device's buffer is emptied.
static_assert(sizeof(DIDEVICEOBJECTDATA) == 20);
static_assert(sizeof(DIDEVICEINSTANCEA) == 580);

// Keyboards and mice are blanked; everything else (wheels, pedals, sticks, pads) stays live,
// since a zero axis reads as full lock rather than as no input.
bool IsKeyboardOrMouseType(DWORD deviceType) {
    const BYTE type = LOBYTE(deviceType);
    return type == DI8DEVTYPE_KEYBOARD || type == DI8DEVTYPE_MOUSE;
}

// A device that cannot tell its type stays blanked: it may be a keyboard.
template <typename Instance, typename Device>
bool IsKeyboardOrMouse(Device* device) {
    Instance instance{};
    instance.dwSize = sizeof instance;
    return FAILED(device->GetDeviceInfo(&instance)) || IsKeyboardOrMouseType(instance.dwDevType);
}

bool IsKeyboardOrMouse(IDirectInputDevice8A* device, bool wide) {
    // A wide device only answers with the wide structure.
    if (wide) return IsKeyboardOrMouse<DIDEVICEINSTANCEW>(reinterpret_cast<IDirectInputDevice8W*>(device));
    return IsKeyboardOrMouse<DIDEVICEINSTANCEA>(device);
}

} // namespace

CProxyDirectInputDevice8::CProxyDirectInputDevice8(IDirectInputDevice8A* realDevice, bool wide)
    : realDevice(realDevice), suppressible(IsKeyboardOrMouse(realDevice, wide)) {}

bool CProxyDirectInputDevice8::Blanking() const { return suppressible && IsGameInputLocked(); }

void CProxyDirectInputDevice8::EmptyBuffer() {
    DWORD all = INFINITE;
    realDevice->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), nullptr, &all, 0);
}

HRESULT CProxyDirectInputDevice8::QueryInterface(REFIID riid, void** object) {
    return realDevice->QueryInterface(riid, object);
}

ULONG CProxyDirectInputDevice8::AddRef() { return realDevice->AddRef(); }

ULONG CProxyDirectInputDevice8::Release() {
    const ULONG count = realDevice->Release();
    if (count == 0) delete this;
    return count;
}

HRESULT CProxyDirectInputDevice8::GetCapabilities(LPDIDEVCAPS caps) {
    return realDevice->GetCapabilities(caps);
}

HRESULT CProxyDirectInputDevice8::EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, LPVOID context,
                                              DWORD flags) {
    return realDevice->EnumObjects(callback, context, flags);
}

HRESULT CProxyDirectInputDevice8::GetProperty(REFGUID property, LPDIPROPHEADER header) {
    return realDevice->GetProperty(property, header);
}

HRESULT CProxyDirectInputDevice8::SetProperty(REFGUID property, LPCDIPROPHEADER header) {
    return realDevice->SetProperty(property, header);
}

HRESULT CProxyDirectInputDevice8::Acquire() { return realDevice->Acquire(); }

HRESULT CProxyDirectInputDevice8::Unacquire() { return realDevice->Unacquire(); }

HRESULT CProxyDirectInputDevice8::GetDeviceState(DWORD size, LPVOID state) {
    if (!Blanking()) return realDevice->GetDeviceState(size, state);
    const HRESULT result = realDevice->GetDeviceState(size, state);
    // Every key up, no movement, no buttons.
    if (state != nullptr) std::memset(state, 0, size);
    // The keys pressed meanwhile must not reach the game through the buffer either.
    EmptyBuffer();
    return result;
}

HRESULT CProxyDirectInputDevice8::GetDeviceData(DWORD objectDataSize, LPDIDEVICEOBJECTDATA records,
                                                LPDWORD count, DWORD flags) {
    if (!Blanking()) return realDevice->GetDeviceData(objectDataSize, records, count, flags);
    const HRESULT result = realDevice->GetDeviceData(objectDataSize, records, count, flags);
    // A peek leaves the buffer as it was; a read takes everything, not only what fitted.
    if (flags != DIGDD_PEEK) EmptyBuffer();
    // The game gets as many records as the device returned, all zero. Without a buffer the
    // call was a flush, and nothing was returned; after a failure the count may still be the
    // caller's capacity, and nothing was returned either.
    if (SUCCEEDED(result) && records != nullptr && count != nullptr)
        std::memset(records, 0, size_t{*count} * objectDataSize);
    return result;
}

HRESULT CProxyDirectInputDevice8::SetDataFormat(LPCDIDATAFORMAT format) {
    return realDevice->SetDataFormat(format);
}

HRESULT CProxyDirectInputDevice8::SetEventNotification(HANDLE event) {
    return realDevice->SetEventNotification(event);
}

HRESULT CProxyDirectInputDevice8::SetCooperativeLevel(HWND window, DWORD flags) {
    return realDevice->SetCooperativeLevel(window, flags);
}

HRESULT CProxyDirectInputDevice8::GetObjectInfo(LPDIDEVICEOBJECTINSTANCEA info, DWORD object, DWORD how) {
    return realDevice->GetObjectInfo(info, object, how);
}

HRESULT CProxyDirectInputDevice8::GetDeviceInfo(LPDIDEVICEINSTANCEA info) {
    return realDevice->GetDeviceInfo(info);
}

HRESULT CProxyDirectInputDevice8::RunControlPanel(HWND owner, DWORD flags) {
    return realDevice->RunControlPanel(owner, flags);
}

HRESULT CProxyDirectInputDevice8::Initialize(HINSTANCE instance, DWORD version, REFGUID guid) {
    return realDevice->Initialize(instance, version, guid);
}

HRESULT CProxyDirectInputDevice8::CreateEffect(REFGUID guid, LPCDIEFFECT parameters,
                                               LPDIRECTINPUTEFFECT* effect, LPUNKNOWN outer) {
    return realDevice->CreateEffect(guid, parameters, effect, outer);
}

HRESULT CProxyDirectInputDevice8::EnumEffects(LPDIENUMEFFECTSCALLBACKA callback, LPVOID context,
                                              DWORD effectType) {
    return realDevice->EnumEffects(callback, context, effectType);
}

HRESULT CProxyDirectInputDevice8::GetEffectInfo(LPDIEFFECTINFOA info, REFGUID guid) {
    return realDevice->GetEffectInfo(info, guid);
}

HRESULT CProxyDirectInputDevice8::GetForceFeedbackState(LPDWORD state) {
    return realDevice->GetForceFeedbackState(state);
}

HRESULT CProxyDirectInputDevice8::SendForceFeedbackCommand(DWORD flags) {
    return realDevice->SendForceFeedbackCommand(flags);
}

HRESULT CProxyDirectInputDevice8::EnumCreatedEffectObjects(LPDIENUMCREATEDEFFECTOBJECTSCALLBACK callback,
                                                           LPVOID context, DWORD flags) {
    return realDevice->EnumCreatedEffectObjects(callback, context, flags);
}

HRESULT CProxyDirectInputDevice8::Escape(LPDIEFFESCAPE escape) { return realDevice->Escape(escape); }

HRESULT CProxyDirectInputDevice8::Poll() { return realDevice->Poll(); }

HRESULT CProxyDirectInputDevice8::SendDeviceData(DWORD objectDataSize, LPCDIDEVICEOBJECTDATA records,
                                                 LPDWORD count, DWORD flags) {
    return realDevice->SendDeviceData(objectDataSize, records, count, flags);
}

HRESULT CProxyDirectInputDevice8::EnumEffectsInFile(LPCSTR fileName, LPDIENUMEFFECTSINFILECALLBACK callback,
                                                    LPVOID context, DWORD flags) {
    return realDevice->EnumEffectsInFile(fileName, callback, context, flags);
}

HRESULT CProxyDirectInputDevice8::WriteEffectToFile(LPCSTR fileName, DWORD entries, LPDIFILEEFFECT effects,
                                                    DWORD flags) {
    return realDevice->WriteEffectToFile(fileName, entries, effects, flags);
}

HRESULT CProxyDirectInputDevice8::BuildActionMap(LPDIACTIONFORMATA format, LPCSTR userName, DWORD flags) {
    return realDevice->BuildActionMap(format, userName, flags);
}

HRESULT CProxyDirectInputDevice8::SetActionMap(LPDIACTIONFORMATA format, LPCSTR userName, DWORD flags) {
    return realDevice->SetActionMap(format, userName, flags);
}

HRESULT CProxyDirectInputDevice8::GetImageInfo(LPDIDEVICEIMAGEINFOHEADERA header) {
    return realDevice->GetImageInfo(header);
}
