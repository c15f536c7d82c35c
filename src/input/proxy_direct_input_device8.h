#pragma once

#include <dinput.h>

// Stands in for a DirectInput 8 device the game created: every method forwards to the real
// device, except that keyboard and mouse data reads as blank while the game's input is locked
// (the menu is shown). Every other device (wheels, pedals, sticks, pads) stays live.
class CProxyDirectInputDevice8 final : public IDirectInputDevice8A {
  public:
    // Takes over the game's reference to `realDevice`. `wide`: the device
    // is the wide interface (IDirectInputDevice8W), whose slots are those of the narrow one.
    CProxyDirectInputDevice8(IDirectInputDevice8A* realDevice, bool wide);
    CProxyDirectInputDevice8(const CProxyDirectInputDevice8&) = delete;
    CProxyDirectInputDevice8& operator=(const CProxyDirectInputDevice8&) = delete;

    // True when the device reads blank while the game's input is locked: keyboards and mice.
    bool Suppressible() const { return suppressible; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetCapabilities(LPDIDEVCAPS caps) override;
    HRESULT STDMETHODCALLTYPE EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, LPVOID context,
                                          DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetProperty(REFGUID property, LPDIPROPHEADER header) override;
    HRESULT STDMETHODCALLTYPE SetProperty(REFGUID property, LPCDIPROPHEADER header) override;
    HRESULT STDMETHODCALLTYPE Acquire() override;
    HRESULT STDMETHODCALLTYPE Unacquire() override;
    HRESULT STDMETHODCALLTYPE GetDeviceState(DWORD size, LPVOID state) override;
    HRESULT STDMETHODCALLTYPE GetDeviceData(DWORD objectDataSize, LPDIDEVICEOBJECTDATA records, LPDWORD count,
                                            DWORD flags) override;
    HRESULT STDMETHODCALLTYPE SetDataFormat(LPCDIDATAFORMAT format) override;
    HRESULT STDMETHODCALLTYPE SetEventNotification(HANDLE event) override;
    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND window, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetObjectInfo(LPDIDEVICEOBJECTINSTANCEA info, DWORD object, DWORD how) override;
    HRESULT STDMETHODCALLTYPE GetDeviceInfo(LPDIDEVICEINSTANCEA info) override;
    HRESULT STDMETHODCALLTYPE RunControlPanel(HWND owner, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Initialize(HINSTANCE instance, DWORD version, REFGUID guid) override;
    HRESULT STDMETHODCALLTYPE CreateEffect(REFGUID guid, LPCDIEFFECT parameters, LPDIRECTINPUTEFFECT* effect,
                                           LPUNKNOWN outer) override;
    HRESULT STDMETHODCALLTYPE EnumEffects(LPDIENUMEFFECTSCALLBACKA callback, LPVOID context,
                                          DWORD effectType) override;
    HRESULT STDMETHODCALLTYPE GetEffectInfo(LPDIEFFECTINFOA info, REFGUID guid) override;
    HRESULT STDMETHODCALLTYPE GetForceFeedbackState(LPDWORD state) override;
    HRESULT STDMETHODCALLTYPE SendForceFeedbackCommand(DWORD flags) override;
    HRESULT STDMETHODCALLTYPE EnumCreatedEffectObjects(LPDIENUMCREATEDEFFECTOBJECTSCALLBACK callback,
                                                       LPVOID context, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Escape(LPDIEFFESCAPE escape) override;
    HRESULT STDMETHODCALLTYPE Poll() override;
    HRESULT STDMETHODCALLTYPE SendDeviceData(DWORD objectDataSize, LPCDIDEVICEOBJECTDATA records,
                                             LPDWORD count, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE EnumEffectsInFile(LPCSTR fileName, LPDIENUMEFFECTSINFILECALLBACK callback,
                                                LPVOID context, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE WriteEffectToFile(LPCSTR fileName, DWORD entries, LPDIFILEEFFECT effects,
                                                DWORD flags) override;
    HRESULT STDMETHODCALLTYPE BuildActionMap(LPDIACTIONFORMATA format, LPCSTR userName, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE SetActionMap(LPDIACTIONFORMATA format, LPCSTR userName, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetImageInfo(LPDIDEVICEIMAGEINFOHEADERA header) override;

  private:
    ~CProxyDirectInputDevice8() = default;

    bool Blanking() const;
    // Drops every record waiting in the real device's buffer.
    void EmptyBuffer();

    // The game's reference: the forwarded Release gives it back.
    IDirectInputDevice8A* const realDevice;
    // True for keyboards and mice, and for a device that cannot tell its type (it may be a
    // keyboard).
    const bool suppressible;
};
