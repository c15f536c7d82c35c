#pragma once

#include <dinput.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

// Test doubles for what Wine has no device for: a DirectInput object and a device that report
// what a test gives them. The test owns both; Release only counts.

// A device of a given type and name with a state and a buffer, as DirectInput documents them: the
// state as the test sets it (the format's size, 0x5A bytes until then), records queued by
// Press and Release in sequence (or as given), taken out by reads in order, left by peeks,
// dropped by flushes, and an overflow flag (DI_BUFFEROVERFLOW until the next read that is no
// peek). With `readFailure` or `stateFailure` set, those reads fail with it and touch neither
// buffer nor count. `afterNextRecordRead` and `afterNextStateRead` run once, as the next such
// read returns: what happens to the device while its caller has not yet called again.
class FakeDevice final : public IDirectInputDevice8A {
  public:
    // `wide`: answers GetDeviceInfo only with the wide structure, as a wide device does.
    FakeDevice(DWORD deviceType, bool wide) : deviceType(deviceType), wide(wide) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE GetCapabilities(LPDIDEVCAPS) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA, LPVOID, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetProperty(REFGUID, LPDIPROPHEADER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetProperty(REFGUID, LPCDIPROPHEADER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Acquire() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unacquire() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDeviceState(DWORD size, LPVOID state) override;
    HRESULT STDMETHODCALLTYPE GetDeviceData(DWORD objectDataSize, LPDIDEVICEOBJECTDATA records, LPDWORD count,
                                            DWORD flags) override;
    HRESULT STDMETHODCALLTYPE SetDataFormat(LPCDIDATAFORMAT format) override;
    HRESULT STDMETHODCALLTYPE SetEventNotification(HANDLE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetObjectInfo(LPDIDEVICEOBJECTINSTANCEA, DWORD, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetDeviceInfo(LPDIDEVICEINSTANCEA info) override;
    HRESULT STDMETHODCALLTYPE RunControlPanel(HWND, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Initialize(HINSTANCE, DWORD, REFGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateEffect(REFGUID, LPCDIEFFECT, LPDIRECTINPUTEFFECT*, LPUNKNOWN) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumEffects(LPDIENUMEFFECTSCALLBACKA, LPVOID, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetEffectInfo(LPDIEFFECTINFOA, REFGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetForceFeedbackState(LPDWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SendForceFeedbackCommand(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumCreatedEffectObjects(LPDIENUMCREATEDEFFECTOBJECTSCALLBACK, LPVOID,
                                                       DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Escape(LPDIEFFESCAPE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Poll() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SendDeviceData(DWORD, LPCDIDEVICEOBJECTDATA, LPDWORD, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumEffectsInFile(LPCSTR, LPDIENUMEFFECTSINFILECALLBACK, LPVOID,
                                                DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE WriteEffectToFile(LPCSTR, DWORD, LPDIFILEEFFECT, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE BuildActionMap(LPDIACTIONFORMATA, LPCSTR, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetActionMap(LPDIACTIONFORMATA, LPCSTR, DWORD) override { return DI_OK; }
    HRESULT STDMETHODCALLTYPE GetImageInfo(LPDIDEVICEIMAGEINFOHEADERA) override { return E_NOTIMPL; }

    // A button at `offset` goes down or up: the state shows it and a record is queued.
    void Press(DWORD offset) { Change(offset, 0x80); }
    void Release(DWORD offset) { Change(offset, 0); }
    void Queue(DIDEVICEOBJECTDATA record) { buffer.push_back(record); }

    const DWORD deviceType;
    const bool wide;
    const char* productName = "Test device"; // ASCII
    ULONG references = 1;
    int infoRequests = 0;
    HRESULT readFailure = DI_OK;
    HRESULT stateFailure = DI_OK;
    std::vector<BYTE> state = std::vector<BYTE>(256, 0x5A);
    std::deque<DIDEVICEOBJECTDATA> buffer;
    bool overflowed = false;
    DWORD time = 1000;    // the next record's time stamp
    DWORD sequence = 100; // the next record's sequence number
    int flushes = 0;      // GetDeviceData calls without a buffer that were no peek
    int stateReads = 0;
    std::function<void()> afterNextRecordRead; // after a GetDeviceData call with a buffer
    std::function<void()> afterNextStateRead;

  private:
    void Change(DWORD offset, DWORD data);
};

// A DirectInput object whose CreateDevice hands out a given device with a given result.
class FakeDirectInput final : public IDirectInput8A {
  public:
    FakeDirectInput(IDirectInputDevice8A* device, HRESULT createResult)
        : device(device), createResult(createResult) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE CreateDevice(REFGUID, LPDIRECTINPUTDEVICE8A* created, LPUNKNOWN) override {
        *created = device;
        return createResult;
    }
    HRESULT STDMETHODCALLTYPE EnumDevices(DWORD, LPDIENUMDEVICESCALLBACKA, LPVOID, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetDeviceStatus(REFGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RunControlPanel(HWND, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Initialize(HINSTANCE, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindDevice(REFGUID, LPCSTR, LPGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumDevicesBySemantics(LPCSTR, LPDIACTIONFORMATA, LPDIENUMDEVICESBYSEMANTICSCBA,
                                                     LPVOID, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ConfigureDevices(LPDICONFIGUREDEVICESCALLBACK, LPDICONFIGUREDEVICESPARAMSA,
                                               DWORD, LPVOID) override {
        return E_NOTIMPL;
    }

    IDirectInputDevice8A* const device;
    const HRESULT createResult;
    ULONG references = 1;
};

// What the fake DirectInput8Create was asked, and what it answers.
struct FakeCreation {
    IDirectInput8A* object = nullptr; // handed out as it is, also when null
    HRESULT result = DI_OK;
    DWORD version = 0;
    IID interfaceId = {};
};
extern FakeCreation fakeCreation;

// A stand-in for the system's DirectInput8Create that answers with `fakeCreation`.
HRESULT WINAPI FakeDirectInput8Create(HINSTANCE instance, DWORD version, REFIID interfaceId, LPVOID* object,
                                      LPUNKNOWN outer);
