#pragma once

#include "base/slim_lock.h"
#include "input/device_format.h"
#include "input/game_button_view.h"
#include "input/keyboard_key_view.h"

#include <dinput.h>

#include <atomic>
#include <vector>

// Stands in for a DirectInput 8 device the game created: every method forwards to the real
// device, except that keyboard and mouse data reads as blank while the game's input is locked
// (the menu is shown). Every other device (wheels, pedals, sticks, pads) stays live.
//
// After blanked reads, the game's next buffered reads first return a release for each key or
// button it last saw down that is up now (the buffer was emptied meanwhile: their own releases
// are lost), and the first read after them takes the real state once, so that no motion made
// while the menu showed arrives with it. A keyboard's reads also show the menu its keys (see
// menu_key_input.h), the real ones also while the game gets blank data.
class CProxyDirectInputDevice8 final : public IDirectInputDevice8A {
  public:
    // Takes over the game's reference to `realDevice`. `wide`: the device is the wide interface
    // (IDirectInputDevice8W), whose slots are those of the narrow one.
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
    HRESULT STDMETHODCALLTYPE SetDataFormat(LPCDIDATAFORMAT dataFormat) override;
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

    // Gives back a reference that holds no reference to the real device: one taken for a device
    // that DirectInput handed to a callback (and holds itself), which the game keeps by adding
    // one of its own.
    void ReleaseWithoutForwarding();

  private:
    enum class Kind { Keyboard, Mouse, Unknown, Live };
    // How a record reached the game: as it is, only in a peek, or not at all (blanked).
    enum class Shown { Read, Peeked, Blanked };

    ~CProxyDirectInputDevice8();

    static Kind KindOf(int deviceType);

    void Follow(const DeviceFormat& followed);
    bool Follows(DWORD stateSize) const { return format.known && stateSize == format.dataSize; }
    void Observe(const void* records, DWORD recordSize, DWORD count, Shown shown, DWORD now);
    // The buttons a state of the followed format shows down.
    ButtonMask StateMask(const void* state) const;
    void ObserveState(const ButtonMask& down, bool shown, DWORD now);
    // Drops every record waiting in the real device's buffer (seen first, when followed).
    void Drain(DWORD now);
    // The first read after blanked ones: the releases owed, from the real state.
    void Resync(DWORD now);
    HRESULT ReadWithReleases(DWORD objectDataSize, LPDIDEVICEOBJECTDATA records, LPDWORD count, DWORD flags,
                             DWORD now);

    // The game's reference: the forwarded Release gives it back.
    IDirectInputDevice8A* const realDevice;
    const bool wide;
    const Kind kind;
    // True for keyboards and mice, and for a device that cannot tell its type (it may be a
    // keyboard).
    const bool suppressible;
    // The references the game holds through this proxy: it goes with the last of them (another
    // proxy of the same device may hold others).
    std::atomic<ULONG> references{1};
    // A keyboard's number as a source of the menu's key presses.
    const unsigned keySource;

    // Everything below is held under `lock`, on any thread that reads the device.
    SlimLock lock;
    DeviceFormat format;
    std::vector<BYTE> realState; // a state of the format's size, read for the resync
    GameButtonView gameView;
    KeyboardKeyView keyView;
    bool blankedSinceResync = false;
};
