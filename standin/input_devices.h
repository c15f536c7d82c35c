#pragma once

#define DIRECTINPUT_VERSION 0x0800
#include <dinput.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The game's DirectInput 8 keyboard and mouse, read every frame: the mouse non-exclusive in
// the background, the keyboard so too, or exclusive in the foreground (a game that takes the
// keyboard so gets no key messages in its window, under Wine).
// Each frame the game reads each device with the calls of the read order, in that order:
//   peek   GetDeviceData with DIGDD_PEEK (the buffer stays as it is)
//   data   GetDeviceData (takes the records out of the buffer)
//   state  GetDeviceState
// The default order is "data state": the buffer is read before the state, so a state read
// that empties the buffer cannot hide what the buffer held. One report line per device and
// frame gives every call's result, record count and records (offset, data, time stamp,
// sequence: a record blanked to zeros shows as such) and the state, whenever any call
// returned something (records, a pressed key or button, movement) or did not return DI_OK,
// with the keys or buttons the game holds down by the records of its buffered reads (not its
// peeks), as a game that keeps its key table from them does.
class InputDevices {
  public:
    enum class Call { Peek, Data, State };
    enum class Device { Keyboard, Mouse };

    InputDevices(HWND window, bool exclusiveKeyboard);
    InputDevices(const InputDevices&) = delete;
    InputDevices& operator=(const InputDevices&) = delete;
    ~InputDevices();

    void SetReadOrder(std::vector<Call> order) { order_ = std::move(order); }
    void Poll(int frame);
    // Whether the last frame's reads of the device returned anything.
    bool Delivered(Device device) const { return delivered_[static_cast<int>(device)]; }
    // The records waiting in the keyboard's buffer (a count, which takes none of them).
    DWORD KeyboardRecordsWaiting() const;
    void Release();

    static bool ParseCall(const std::string& name, Call& call);

  private:
    IDirectInputDevice8A* CreateDevice(const GUID& guid, const DIDATAFORMAT& format, const char* name);
    void PollDevice(IDirectInputDevice8A* device, Device kind, int frame);
    void Hold(Device kind, const DIDEVICEOBJECTDATA* data, DWORD count);

    HWND window_;
    bool exclusiveKeyboard_;
    IDirectInput8A* directInput_ = nullptr;
    IDirectInputDevice8A* keyboard_ = nullptr;
    IDirectInputDevice8A* mouse_ = nullptr;
    std::vector<Call> order_{Call::Data, Call::State};
    std::array<bool, 2> delivered_{};
    // By device, the offsets the game's buffered records last showed down.
    std::array<std::array<bool, 256>, 2> held_{};
};
