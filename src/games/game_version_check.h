#pragma once

#include <cstdint>
#include <string>

// Compares the running executable's entry point (as if linked at 0x400000) with the supported
// build's. On a mismatch asks the user: Yes goes on (true), No does not (false), Cancel ends
// the process at once with exit status -1.
bool CheckGameVersion(uint32_t expectedEntryPoint, const std::wstring& supportedVersion);

// The running executable's entry-point offset plus 0x400000, wherever the image lies.
uint32_t GetRunningEntryPoint();
