/*
 * Builds a JSON object on one line by appending to a string. The constructor opens the object with
 * its event, the adding methods write a key and a value and return the line for chaining, and
 * Finish supplies the closing brace. Keys are not checked for duplicates.
 */
#include "json_line.h"

#include <charconv>
#include <cmath>

namespace {

void AppendUnicodeEscape(std::string& out, unsigned unit) {
    static constexpr char digits[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += digits[(unit >> shift) & 0xF];
}

void AppendEscaped(std::string& out, unsigned unit) {
    switch (unit) {
    case '"':
        out += "\\\"";
        return;
    case '\\':
        out += "\\\\";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    default:
        break;
    }
    // 0x7F is escaped along with control and non-ASCII units, so the output is printable ASCII.
    if (unit < 0x20 || unit >= 0x7F) {
        AppendUnicodeEscape(out, unit);
    } else {
        out += static_cast<char>(unit);
    }
}

} // namespace

std::string JsonEscapeBytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + 2);
    for (unsigned char byte : bytes) AppendEscaped(out, byte);
    return out;
}

std::string JsonEscapeWide(std::wstring_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    // A surrogate pair comes out as two escapes, which is how JSON writes such characters.
    for (wchar_t unit : text) AppendEscaped(out, static_cast<unsigned>(unit) & 0xFFFF);
    return out;
}

std::string FormatHex(std::uint32_t value) {
    char buffer[16];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
    return "0x" + std::string(buffer, result.ptr);
}

std::string FormatReal(double value) {
    // JSON has no NaN or infinity, so these become null. Other values get the shortest text that
    // reads back as the same double; a float 0.1 widened to double gives 0.10000000149011612.
    if (!std::isfinite(value)) return "null";
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string JsonNumberArray(const std::vector<long long>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += ',';
        out += std::to_string(values[i]);
    }
    return out + "]";
}

std::string JsonRealArray(const std::vector<double>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += ',';
        out += FormatReal(values[i]);
    }
    return out + "]";
}

JsonLine::JsonLine(std::string_view event) { text_ = "{\"event\":\"" + JsonEscapeBytes(event) + "\""; }

// The leading comma is unconditional, which works because the constructor has already written the
// event member.
void JsonLine::Key(std::string_view key) { text_ += ",\"" + JsonEscapeBytes(key) + "\":"; }

JsonLine& JsonLine::Text(std::string_view key, std::string_view bytes) {
    Key(key);
    text_ += '"' + JsonEscapeBytes(bytes) + '"';
    return *this;
}

JsonLine& JsonLine::Wide(std::string_view key, std::wstring_view text) {
    Key(key);
    text_ += '"' + JsonEscapeWide(text) + '"';
    return *this;
}

JsonLine& JsonLine::Number(std::string_view key, long long value) {
    Key(key);
    text_ += std::to_string(value);
    return *this;
}

JsonLine& JsonLine::Real(std::string_view key, double value) {
    Key(key);
    text_ += FormatReal(value);
    return *this;
}

JsonLine& JsonLine::Flag(std::string_view key, bool value) {
    Key(key);
    text_ += value ? "true" : "false";
    return *this;
}

JsonLine& JsonLine::Hex(std::string_view key, std::uint32_t value) {
    Key(key);
    // Quoted because JSON numbers cannot be hexadecimal.
    text_ += '"' + FormatHex(value) + '"';
    return *this;
}

JsonLine& JsonLine::Null(std::string_view key) {
    Key(key);
    text_ += "null";
    return *this;
}

// The value goes in unescaped, so the caller must pass complete, valid JSON.
JsonLine& JsonLine::Raw(std::string_view key, std::string_view json) {
    Key(key);
    text_ += json;
    return *this;
}

// Closes a copy, so the line itself stays open and can be finished again.
std::string JsonLine::Finish() const { return text_ + "}\n"; }
