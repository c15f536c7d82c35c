#pragma once

#include <cstdint>
#include <string>

inline constexpr wchar_t VERSION_CHECK_CAPTION[] = L"Compatibility Check - Rallex-Vantor by Orrindel";

// An entry point as the box shows it: "0", or "0x" and lowercase digits without leading zeros.
std::wstring FormatEntryPoint(uint32_t entryPoint);

// The question the version check asks when the running build is not the supported one.
std::wstring ComposeVersionCheckMessage(uint32_t runningEntryPoint, const std::wstring& supportedVersion);
