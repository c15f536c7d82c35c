#pragma once

#include <cstdint>
#include <string>

// The texts of the error boxes that the Direct3D 9 interception shows at start-up and at
// device creation.

inline constexpr wchar_t D3D9_LOAD_FAILED_TEXT[] = L"Failed to load d3d9.dll";
inline constexpr wchar_t D3D9_ENTRY_MISSING_TEXT[] = L"Failed to get procedure address of Direct3DCreate9.";

// The hooking engine's nonzero result: "0x", a minus sign when negative, the magnitude in
// lowercase hexadecimal.
std::wstring HookAttachFailedText(int32_t result);

// The window's last error: "0" for none, else "0x" and lowercase hexadecimal.
std::wstring WindowProcFailedText(uint32_t lastError);
