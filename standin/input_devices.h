#pragma once

#define DIRECTINPUT_VERSION 0x0800
#include <dinput.h>

#include <array>
#include <cstdint>
#include <vector>

// The game's DirectInput 8 keyboard and mouse, polled every frame with GetDeviceState and
// GetDeviceData. What they deliver is reported whenever it is not blank.
class InputDevices {
  public:
    explicit InputDevices(HWND window);
    InputDevices(const InputDevices&) = delete;
    InputDevices& operator=(const InputDevices&) = delete;
    ~InputDevices();

    void Poll(int frame);
    void Release();

  private:
    IDirectInputDevice8A* CreateDevice(const GUID& guid, const DIDATAFORMAT& format, const char* name);

    HWND window_;
    IDirectInput8A* directInput_ = nullptr;
    IDirectInputDevice8A* keyboard_ = nullptr;
    IDirectInputDevice8A* mouse_ = nullptr;
    std::array<std::uint8_t, 256> lastKeys_{};
};
