#pragma once

#include <cstdint>
#include <string_view>

// Numbers in the settings file: decimal digits read left to right up to the first other
// character. No whitespace, plus sign or base prefix. No digit, or a value out of range,
// gives 0.
int32_t ParseSignedDecimal(std::string_view text);
uint32_t ParseUnsignedDecimal(std::string_view text);
