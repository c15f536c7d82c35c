#pragma once

#include <cstdint>
#include <string>

// A Direct3D 9 result for the log, in words where its code is a common one:
// "0x8876086C: the device refused what was asked of it (D3DERR_INVALIDCALL)"; other codes as
// "0x%08X" alone. The system's own messages do not cover Direct3D's codes.
std::wstring Direct3DResultText(uint32_t result);
