#pragma once

#include <string>

inline constexpr wchar_t MODULE_CAPTION[] = L"Rallex-Vantor by Orrindel";

// Shows a start-up failure in an error box with the module's caption; returns the box's result.
int ReportStartupError(const std::wstring& text);
