/*
 * Turns one line of JSON into a map from key to text; the getters then convert that text to
 * integers or rows of integers on demand. One index runs through the line: the parser passes it by
 * reference to the helpers, and after a success it stands on the first character they did not
 * consume.
 */
#include "standin/json_fields.h"

#include <cstdlib>

namespace {

bool ReadString(std::string_view text, std::size_t& i, std::string& out) {
    if (i >= text.size() || text[i] != '"') return false;
    ++i;
    while (i < text.size() && text[i] != '"') {
        char c = text[i++];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (i >= text.size()) return false;
        char e = text[i++];
        switch (e) {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'u': {
            // All four digits must be present, because substr would quietly shorten the piece at
            // the end of the text.
            if (i + 4 > text.size()) return false;
            unsigned long unit = std::strtoul(std::string(text.substr(i, 4)).c_str(), nullptr, 16);
            i += 4;
            if (unit < 0x100) {
                out += static_cast<char>(unit);
            } else if (unit < 0x800) { // wide text comes back as UTF-8
                out += static_cast<char>(0xC0 | (unit >> 6));
                out += static_cast<char>(0x80 | (unit & 0x3F));
            } else {
                out += static_cast<char>(0xE0 | (unit >> 12));
                out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (unit & 0x3F));
            }
            break;
        }
        default:
            out += e;
            break;
        }
    }
    if (i >= text.size()) return false;
    ++i;
    return true;
}

bool SkipValue(std::string_view text, std::size_t& i) {
    int depth = 0;
    bool inString = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            // The escaped character is stepped over, so \" does not end the string; brackets and
            // commas inside it never reach the depth count.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
            ++depth;
        else if (c == ']' || c == '}') {
            // At depth 0 this bracket closes the enclosing object, so the index stays on it for
            // the caller. In [1,2],"b":3 the first comma is at depth 1, and the scan stops at the
            // one after the bracket.
            if (depth == 0) return true;
            --depth;
        } else if (c == ',' && depth == 0)
            return true;
    }
    return depth == 0;
}

} // namespace

std::optional<JsonFields> JsonFields::Parse(std::string_view line) {
    JsonFields fields;
    std::size_t i = line.find('{');
    if (i == std::string_view::npos) return std::nullopt;
    ++i;
    while (i < line.size()) {
        if (line[i] == '}') return fields;
        if (line[i] == ',' || line[i] == ' ') {
            ++i;
            continue;
        }
        std::string key;
        if (!ReadString(line, i, key) || i >= line.size() || line[i] != ':') return std::nullopt;
        ++i;
        std::string value;
        if (i < line.size() && line[i] == '"') {
            if (!ReadString(line, i, value)) return std::nullopt;
        } else {
            std::size_t start = i;
            if (!SkipValue(line, i)) return std::nullopt;
            value = std::string(line.substr(start, i - start));
        }
        // A repeated key keeps its last value.
        fields.values_[key] = value;
    }
    // The line ended before the closing brace, so a cut-off report gives nothing, not a partial
    // set of fields.
    return std::nullopt;
}

std::string JsonFields::Get(const std::string& key) const {
    auto found = values_.find(key);
    return found == values_.end() ? std::string() : found->second;
}

long long JsonFields::Number(const std::string& key) const {
    // Base 0 reads the prefix: "0x1F" gives 31 and "010" gives 8. An absent key gives 0, as does
    // text that is no number.
    return std::strtoll(Get(key).c_str(), nullptr, 0);
}

std::vector<std::vector<long long>> JsonFields::Rows(const std::string& key) const {
    std::vector<std::vector<long long>> rows;
    const std::string text = Get(key);
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '[') {
            // A row starts at its bracket, not at its first number, so [[],[5]] gives an empty row
            // and then {5}, while [] gives no rows.
            if (++depth == 2) rows.emplace_back();
        } else if (c == ']') {
            --depth;
        } else if (depth == 2 && (c == '-' || (c >= '0' && c <= '9'))) {
            char* end = nullptr;
            rows.back().push_back(std::strtoll(text.c_str() + i, &end, 10));
            // One back from the number's end, so that the loop's increment lands on the character
            // after it and a closing bracket there is still counted.
            i = static_cast<std::size_t>(end - text.c_str()) - 1;
        }
    }
    return rows;
}
