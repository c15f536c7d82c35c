/*
 * Turns a key's name or character into the virtual-key code and typed character of a ScriptKey,
 * and tells which codes are extended keys. FindScriptKey tries its readings in a fixed order,
 * single character, table name, then numbered forms, and the first that fits wins.
 */
#include "key_names.h"

#include <cctype>
#include <charconv>
#include <string>

namespace {

struct NamedKey {
    std::string_view name;
    unsigned virtualKey;
    char character;
};

constexpr NamedKey namedKeys[] = {
    {"BACK", 0x08, '\b'}, {"TAB", 0x09, '\t'},     {"RETURN", 0x0D, '\r'}, {"ESCAPE", 0x1B, 0x1B},
    {"SPACE", 0x20, ' '}, {"PRIOR", 0x21, 0},      {"NEXT", 0x22, 0},      {"END", 0x23, 0},
    {"HOME", 0x24, 0},    {"LEFT", 0x25, 0},       {"UP", 0x26, 0},        {"RIGHT", 0x27, 0},
    {"DOWN", 0x28, 0},    {"INSERT", 0x2D, 0},     {"DELETE", 0x2E, 0},    {"MULTIPLY", 0x6A, '*'},
    {"ADD", 0x6B, '+'},   {"SUBTRACT", 0x6D, '-'}, {"DECIMAL", 0x6E, '.'}, {"DIVIDE", 0x6F, '/'},
    {"NUMLOCK", 0x90, 0},
};

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::optional<unsigned> ReadNumber(std::string_view text, std::string_view prefix, int base) {
    if (!text.starts_with(prefix) || text.size() == prefix.size()) return std::nullopt;
    text.remove_prefix(prefix.size());
    unsigned value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The number must fill the whole rest of the text and fit an unsigned: "F1X" is refused, as is
    // a value that overflows.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

std::optional<ScriptKey> KeyForCharacter(char character) {
    unsigned char c = static_cast<unsigned char>(character);
    // Letter and digit codes equal upper-case ASCII, so 'a' gives 0x41 while the typed character
    // stays 'a'.
    if (std::isalpha(c)) return ScriptKey{static_cast<unsigned>(std::toupper(c)), character};
    if (std::isdigit(c)) return ScriptKey{c, character};
    switch (character) {
    case ' ':
        return ScriptKey{0x20, ' '};
    case '-':
        return ScriptKey{0xBD, '-'};
    case '.':
        return ScriptKey{0xBE, '.'};
    case ',':
        return ScriptKey{0xBC, ','};
    case '_':
        // Same key code as '-'; the character alone tells them apart, and no Shift is recorded.
        return ScriptKey{0xBD, '_'};
    default:
        return std::nullopt;
    }
}

std::optional<ScriptKey> FindScriptKey(std::string_view name) {
    // Taken first, so "5" is the digit key 0x35, while "05" falls through to the decimal reading
    // and gives code 5.
    if (name.size() == 1) return KeyForCharacter(name[0]);
    std::string upper = Upper(name);
    for (const auto& key : namedKeys) {
        if (upper == key.name) return ScriptKey{key.virtualKey, key.character};
    }
    if (auto n = ReadNumber(upper, "NUMPAD", 10); n && *n <= 9)
        return ScriptKey{0x60 + *n, static_cast<char>('0' + *n)};
    // "F10" gives 0x6F + 10 = 0x79, which is VK_F10.
    if (auto n = ReadNumber(upper, "F", 10); n && *n >= 1 && *n <= 24) return ScriptKey{0x6F + *n, 0};
    if (auto n = ReadNumber(upper, "0X", 16); n && *n > 0 && *n < 256) return ScriptKey{*n, 0};
    if (auto n = ReadNumber(upper, "", 10); n && *n > 0 && *n < 256) return ScriptKey{*n, 0};
    return std::nullopt;
}

// Decides bit 24 of a posted key's lParam and KEYEVENTF_EXTENDEDKEY for a sent one. Without it
// LEFT would pass for the keypad's 4, which has the same scan code.
bool IsExtendedKey(unsigned virtualKey) {
    switch (virtualKey) {
    case 0x21: // PRIOR
    case 0x22: // NEXT
    case 0x23: // END
    case 0x24: // HOME
    case 0x25: // LEFT
    case 0x26: // UP
    case 0x27: // RIGHT
    case 0x28: // DOWN
    case 0x2C: // SNAPSHOT
    case 0x2D: // INSERT
    case 0x2E: // DELETE
    case 0x5B: // LWIN
    case 0x5C: // RWIN
    case 0x5D: // APPS
    case 0x6F: // DIVIDE
    case 0x90: // NUMLOCK
    case 0xA3: // RCONTROL
    case 0xA5: // RMENU
        return true;
    default:
        return false;
    }
}
