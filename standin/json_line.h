#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One machine-readable report line: a flat JSON object that always starts with "event".
// Text is escaped to plain ASCII so that any byte content stays valid JSON.
class JsonLine {
  public:
    explicit JsonLine(std::string_view event);

    JsonLine& Text(std::string_view key, std::string_view bytes); // 8-bit text, bytes >= 0x80 as U+00xx
    JsonLine& Wide(std::string_view key, std::wstring_view text); // UTF-16 text
    JsonLine& Number(std::string_view key, long long value);
    JsonLine& Real(std::string_view key, double value);
    JsonLine& Flag(std::string_view key, bool value);
    JsonLine& Hex(std::string_view key, std::uint32_t value); // "0x..." lowercase, as a string
    JsonLine& Null(std::string_view key);
    JsonLine& Raw(std::string_view key, std::string_view json); // already JSON (arrays)

    // The finished line, newline included.
    std::string Finish() const;

  private:
    void Key(std::string_view key);
    std::string text_;
};

std::string JsonEscapeBytes(std::string_view bytes);
std::string JsonEscapeWide(std::wstring_view text);
std::string JsonNumberArray(const std::vector<long long>& values);
std::string JsonRealArray(const std::vector<double>& values);
std::string FormatHex(std::uint32_t value);
std::string FormatReal(double value);
