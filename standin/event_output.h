#pragma once

#include "json_line.h"

#include <string>
#include <string_view>

// Writes one report line to standard output at once, whole, from any thread.
void Report(const JsonLine& line);

std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);
