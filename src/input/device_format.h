#pragma once

#include "input/button_mask.h"

#include <dinput.h>

#include <array>
#include <cstdint>

// What the device proxies follow of the data format a game set: the size of its state, the
// offsets of its push buttons (keys, mouse buttons; no axes, no toggle buttons), and on a
// keyboard the key at each of them (the object's instance, which for a keyboard is its key
// code). Only offsets below 256 are followed.
struct DeviceFormat {
    bool known = false; // false: the format is not followed at all
    DWORD dataSize = 0;
    ButtonMask buttons;
    std::array<uint8_t, ButtonMask::SIZE> keyAt{}; // 0: no key
};

// The format as the real SetDataFormat accepted it. One that cannot be read as documented, or
// whose state is larger than a proxy follows, is not followed.
DeviceFormat FollowedFormat(const DIDATAFORMAT* format, bool keyboard);
