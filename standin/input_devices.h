#pragma once

#define DIRECTINPUT_VERSION 0x0800
#include <dinput.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The game's DirectInput 8 keyboard and mouse (non-exclusive, background), read every frame.
// Each frame the game reads each device with the calls of the read order, in that order:
//   peek   GetDeviceData with DIGDD_PEEK (the buffer stays as it is)
//   data   GetDeviceData (takes the records out of the buffer)
//   state  GetDeviceState
// The default order is "data state": the buffer is read before the state, so a state read
// that empties the buffer cannot hide what the buffer held. One report line per device and
// frame gives every call's result, record count and records (offset, data, time stamp,
// sequence: a record blanked to zeros shows as such) and the state, whenever any call
// returned something (records, a pressed key or button, movement) or did not return DI_OK.
class InputDevices {
  public:
    enum class Call { Peek, Data, State };
    enum class Device { Keyboard, Mouse };

    explicit InputDevices(HWND window);
    InputDevices(const InputDevices&) = delete;
    InputDevices& operator=(const InputDevices&) = delete;
    ~InputDevices();

    void SetReadOrder(std::vector<Call> order) { order_ = std::move(order); }
    void Poll(int frame);
    // Whether the last frame's reads of the device returned anything.
    bool Delivered(Device device) const { return delivered_[static_cast<int>(device)]; }
    void Release();

    static bool ParseCall(const std::string& name, Call& call);

  private:
    IDirectInputDevice8A* CreateDevice(const GUID& guid, const DIDATAFORMAT& format, const char* name);
    void PollDevice(IDirectInputDevice8A* device, Device kind, int frame);

    HWND window_;
    IDirectInput8A* directInput_ = nullptr;
    IDirectInputDevice8A* keyboard_ = nullptr;
    IDirectInputDevice8A* mouse_ = nullptr;
    std::vector<Call> order_{Call::Data, Call::State};
    std::array<bool, 2> delivered_{};
};
