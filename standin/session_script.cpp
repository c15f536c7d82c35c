/*
 * Turns script text into a list of commands, or into the first error with its line number. A line
 * is split into a verb and its words, the verb is looked up in a table that bounds the word count,
 * and the words are then checked for that verb. The count has to be checked first, because the
 * later checks index words without testing that they exist. Nothing is run here, so an error on
 * the last line is found before any command is handed on.
 */
#include "session_script.h"

#include "key_names.h"

#include <charconv>
#include <sstream>

namespace {

// Both bounds are inclusive and count the words after the verb.
struct VerbRule {
    const char* verb;
    std::size_t minWords;
    std::size_t maxWords;
};

// CheckWords relies on the minimum: a verb whose first word it reads unconditionally needs at
// least 1 here, and car needs 3.
constexpr VerbRule rules[] = {
    {"wait", 0, 1},    {"until", 1, 2},   {"key", 1, 64},    {"type", 1, 1000}, {"hwkey", 1, 64},
    {"hwdown", 1, 64}, {"hwup", 1, 64},   {"hwmouse", 2, 3}, {"input", 1, 8},   {"state", 1, 1},
    {"car", 3, 4},     {"track", 1, 1},   {"trigger", 1, 1}, {"poke", 3, 3},    {"open", 1, 1000},
    {"reset", 0, 3},   {"shot", 1, 1000}, {"box", 1, 1000},  {"report", 0, 0},  {"quit", 0, 0},
    {"run", 1, 1000},  {"pause", 1, 1},
};

// The whole word must be used up, so "12x" fails, as does "+5", since from_chars takes no plus
// sign. A number too large for long long fails too, which is why std::stoll cannot throw on a word
// that passed.
bool IsInteger(const std::string& word) {
    long long value = 0;
    auto result = std::from_chars(word.data(), word.data() + word.size(), value);
    return result.ec == std::errc() && result.ptr == word.data() + word.size();
}

bool IsReal(const std::string& word) {
    double value = 0;
    auto result = std::from_chars(word.data(), word.data() + word.size(), value);
    return result.ec == std::errc() && result.ptr == word.data() + word.size();
}

bool IsHex(const std::string& word) { return ParseScriptHex(word).has_value(); }

// A mode word counts only in last place. "800 600 windowed" leaves two size words and passes,
// "windowed" leaves none and passes, "800" leaves one and fails, and "fullscreen 800 600" leaves
// three and fails.
std::string CheckReset(const std::vector<std::string>& w) {
    std::size_t sizeWords = w.size();
    if (!w.empty() && (w.back() == "fullscreen" || w.back() == "windowed")) --sizeWords;
    if (sizeWords == 1 || sizeWords > 2) return "[W H] [fullscreen | windowed] expected";
    if (sizeWords == 2 && (!IsInteger(w[0]) || !IsInteger(w[1]))) return "size expected";
    return {};
}

// Returns the problem found, or an empty string when the words are acceptable. In the conditions,
// IsInteger stands before std::stoll so that only valid numbers are converted.
std::string CheckWords(const ScriptCommand& c) {
    const auto& w = c.words;
    if (c.verb == "wait" && !w.empty() && (!IsInteger(w[0]) || std::stoll(w[0]) < 0))
        return "frame count expected";
    if (c.verb == "pause" && (!IsInteger(w[0]) || std::stoll(w[0]) < 0 || std::stoll(w[0]) > 3600000))
        return "milliseconds expected (at most an hour)";
    if (c.verb == "until") {
        if (w[0] != "keyboard" && w[0] != "mouse") return "keyboard or mouse expected";
        if (w.size() == 2 && (!IsInteger(w[1]) || std::stoll(w[1]) < 1)) return "frame count expected";
    }
    if (c.verb == "input") {
        for (const auto& call : w) {
            if (call != "peek" && call != "data" && call != "state") return "peek, data or state expected";
        }
    }
    if (c.verb == "poke") {
        if (!IsHex(w[0]) || !IsHex(w[2])) return "hexadecimal address and value expected (0x...)";
        if (w[1] != "1" && w[1] != "2" && w[1] != "4") return "size 1, 2 or 4 expected";
    }
    if (c.verb == "reset") {
        if (std::string problem = CheckReset(w); !problem.empty()) return problem;
    }
    if (c.verb == "key" || c.verb == "hwkey" || c.verb == "hwdown" || c.verb == "hwup") {
        for (const auto& name : w) {
            if (!FindScriptKey(name)) return "unknown key " + name;
        }
    }
    if (c.verb == "type") {
        // Checks the text as written rather than the words, because the blanks between words are
        // typed as well.
        for (char ch : c.rest) {
            if (!KeyForCharacter(ch)) return std::string("no key types '") + ch + "'";
        }
    }
    if (c.verb == "state" && w[0] != "frontend" && w[0] != "freeroam" && !IsInteger(w[0]))
        return "state expected";
    if (c.verb == "car") {
        for (std::size_t i = 0; i < 3; ++i) {
            if (!IsReal(w[i])) return "coordinate expected";
        }
        if (w.size() == 4 && (!IsInteger(w[3]) || std::stoll(w[3]) < 0 || std::stoll(w[3]) > 0xFFFF))
            return "heading 0..65535 expected";
    }
    if (c.verb == "hwmouse" && (!IsInteger(w[0]) || !IsInteger(w[1]) ||
                                (w.size() == 3 && w[2] != "click" && w[2] != "down" && w[2] != "up")))
        return "DX DY [click | down | up] expected";
    if (c.verb == "trigger" && w[0] != "save" && w[0] != "load") return "save or load expected";
    if (c.verb == "box") {
        static const char* buttons[] = {"yes", "no", "cancel", "ok", "abort", "retry", "ignore"};
        bool known = false;
        for (const char* b : buttons) known = known || w[0] == b;
        if (!known) return "unknown button " + w[0];
    }
    return {};
}

} // namespace

std::optional<std::uint32_t> ParseScriptHex(std::string_view text) {
    // from_chars does not accept the prefix itself, so it is required and removed here.
    if (!text.starts_with("0x") && !text.starts_with("0X")) return std::nullopt;
    text.remove_prefix(2);
    std::uint32_t value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // A bare "0x" fails as empty, "0x12G" because a character is left over, and "0x100000000"
    // because it does not fit 32 bits.
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

ParsedScript ParseSessionScript(const std::string& text) {
    std::vector<ScriptCommand> commands;
    std::istringstream input(text);
    std::string line;
    int number = 0;
    while (std::getline(input, line)) {
        // Counts blank and comment lines too, so the number matches the line's place in the text
        // passed in.
        ++number;
        // getline splits at the line feed only; a Windows line ending would otherwise leave its
        // carriage return in the last word.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::size_t start = line.find_first_not_of(" \t");
        // '#' starts a comment only as the first character after blanks. In "wait 5 # x" it is an
        // ordinary word, and the line fails with too many words.
        if (start == std::string::npos || line[start] == '#') continue;

        ScriptCommand command;
        command.line = number;
        std::size_t verbEnd = line.find_first_of(" \t", start);
        // When the verb ends the line, verbEnd is npos and substr simply stops at the end of the
        // line.
        command.verb = line.substr(start, verbEnd - start);
        if (verbEnd != std::string::npos) {
            std::size_t restStart = line.find_first_not_of(" \t", verbEnd);
            if (restStart != std::string::npos) command.rest = line.substr(restStart);
        }
        // "box ok My title" gives the rest "ok My title" and the words ok, My and title. Splitting
        // drops the blanks; the rest keeps them, including any at the end.
        std::istringstream words(command.rest);
        for (std::string word; words >> word;) command.words.push_back(word);

        const VerbRule* rule = nullptr;
        for (const auto& r : rules) {
            if (command.verb == r.verb) rule = &r;
        }
        if (!rule) return ScriptError{number, "unknown command " + command.verb};
        if (command.words.size() < rule->minWords || command.words.size() > rule->maxWords)
            return ScriptError{number, "wrong number of words for " + command.verb};
        if (std::string problem = CheckWords(command); !problem.empty()) return ScriptError{number, problem};
        commands.push_back(std::move(command));
    }
    return commands;
}
