#pragma once

#include <dinput.h>

// Stands in for the DirectInput 8 object the game created: every method forwards to the real
// object, and the devices it creates or enumerates by semantics are handed out as
// CProxyDirectInputDevice8. Asked for itself, it hands out itself.
class CProxyDirectInput8A final : public IDirectInput8A {
  public:
    // Takes over the game's reference to `realDirectInput`. `wide`: the object is the wide
    // interface (IDirectInput8W), whose slots are those of the narrow one.
    CProxyDirectInput8A(IDirectInput8A* realDirectInput, bool wide);
    CProxyDirectInput8A(const CProxyDirectInput8A&) = delete;
    CProxyDirectInput8A& operator=(const CProxyDirectInput8A&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE CreateDevice(REFGUID guid, LPDIRECTINPUTDEVICE8A* device,
                                           LPUNKNOWN outer) override;
    HRESULT STDMETHODCALLTYPE EnumDevices(DWORD deviceType, LPDIENUMDEVICESCALLBACKA callback, LPVOID context,
                                          DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetDeviceStatus(REFGUID instance) override;
    HRESULT STDMETHODCALLTYPE RunControlPanel(HWND owner, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Initialize(HINSTANCE instance, DWORD version) override;
    HRESULT STDMETHODCALLTYPE FindDevice(REFGUID guid, LPCSTR name, LPGUID instance) override;
    HRESULT STDMETHODCALLTYPE EnumDevicesBySemantics(LPCSTR userName, LPDIACTIONFORMATA format,
                                                     LPDIENUMDEVICESBYSEMANTICSCBA callback, LPVOID context,
                                                     DWORD flags) override;
    HRESULT STDMETHODCALLTYPE ConfigureDevices(LPDICONFIGUREDEVICESCALLBACK callback,
                                               LPDICONFIGUREDEVICESPARAMSA parameters, DWORD flags,
                                               LPVOID context) override;

  private:
    ~CProxyDirectInput8A() = default;

    // The game's reference: the forwarded Release gives it back.
    IDirectInput8A* const realDirectInput;
    const bool wide;
};
