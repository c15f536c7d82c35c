#pragma once

#include <string>
#include <string_view>

// An 8-bit path in the process code page as a wide path (empty when it does not convert).
std::wstring AnsiToWide(std::string_view text);
