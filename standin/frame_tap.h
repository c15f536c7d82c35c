#pragma once

#include <d3d9.h>

#include <cstdint>
#include <vector>

// The frame as it reaches the system's Direct3D. The game presents through whatever device it
// holds (the module's proxy, another overlay's wrapper, or the real device); inside the real
// device's Present, before it runs, the back buffer holds the whole frame, every overlay's
// drawing in it, whatever the swap effect: what a Present leaves in the back buffer is not
// the frame on every implementation. The real device is found as the device of the game's
// back buffer (wrappers hand surfaces through as they are), and its Present is rerouted for
// the one call.
struct TappedFrame {
    HRESULT result = E_FAIL; // of reading the back buffer
    UINT width = 0;
    UINT height = 0;
    std::vector<std::uint8_t> rgb; // row by row
};

// Presents through `device` as the game does and returns Present's result; `frame` gets the
// frame that the real device was handed.
HRESULT PresentAndTap(IDirect3DDevice9* device, TappedFrame& frame);
