#include "commands.h"

#include "game_path.h"
#include "list_check.h"
#include "list_file.h"
#include "platform.h"
#include "redirect/path_order.h"
#include "utf8_text.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr int EXIT_CLEAN = 0;
constexpr int EXIT_PROBLEMS = 1;
constexpr int EXIT_UNUSABLE = 2;

const char* const USAGE =
    R"(vantor-dat builds, checks and lists "Vantor.dat", the redirect list of the Vantor module:
each entry names a game file and the file the game gets in its place.

  vantor-dat build --game GAME_DIR --mods MOD_DIR [--out FILE] [--replace]
      Lists every file under MOD_DIR as the replacement of the file at the same place under
      GAME_DIR: MOD_DIR\TRACKS\L4RA.BUN replaces GAME_DIR\TRACKS\L4RA.BUN. The key is written as
      the module compares it (absolute, upper case, as the game sees its folder), the
      replacement as the mod file's absolute path. FILE (default GAME_DIR\MODS\Vantor.dat) is
      written as UTF-16 LE with a byte-order mark, in one step: a failure leaves it as it was.
      Entries already in FILE stay, first. The first entry for a file wins, so a file that
      FILE already lists keeps its replacement, and vantor-dat says so; --replace writes FILE
      anew from MOD_DIR alone.

  vantor-dat check FILE [--game GAME_DIR]
      Reads FILE as the module reads it and reports, by entry number, what keeps it from
      working: keys that never match (lower-case letters, relative paths, line ends),
      replacement files that do not exist, duplicates (and which entry wins), fields over 258
      characters and decoding errors (the module stops reading there), a missing byte-order
      mark, a stray final byte, and with GAME_DIR keys outside the game folder. Relative
      replacements are opened from the game folder and are checked only with GAME_DIR.
      Exit status: 0 when FILE is clean, 1 when it has problems, 2 when it cannot be read.

  vantor-dat list FILE [--json]
      The entries the module uses, in file order: key and replacement separated by a tab, one
      entry per line (UTF-8; control characters show as <U+000A>), or with --json a JSON array
      of {"entry", "key", "value"} objects holding the fields exactly.
)";

const char* const WINE_USAGE = R"(
  For a game run under Wine or Proton, add --wine to build and check: paths are then written
  as Wine shows them to the game. A folder inside a drive of the Wine prefix gets that drive's
  letter (a game in ~/.wine/drive_c/Games/Carbon is C:\GAMES\CARBON); anything else is on Z:,
  which is / (/home/me/Carbon is Z:\HOME\ME\CARBON). The prefix is $WINEPREFIX, else ~/.wine;
  --wine-prefix DIR names another (for Proton: steamapps/compatdata/APPID/pfx) and implies --wine.
)";

const char* const EXAMPLES = R"(
  Example:
    vantor-dat build --game "C:\Games\Carbon" --mods "C:\Mods\MyTrack"
    vantor-dat check "C:\Games\Carbon\MODS\Vantor.dat" --game "C:\Games\Carbon"
)";

const char* const WINE_EXAMPLES = R"(
  Example:
    vantor-dat build --wine --game ~/Games/Carbon --mods ~/Mods/MyTrack
    vantor-dat check --wine ~/Games/Carbon/MODS/Vantor.dat --game ~/Games/Carbon
)";

// Thrown for bad input: its message goes to the user and the exit status is 2.
struct Failure {
    std::string message;
};

struct Arguments {
    std::string command;
    std::vector<std::string> files;
    std::map<std::string, std::string> values;
    std::set<std::string> flags;

    bool Has(const std::string& flag) const { return flags.count(flag) != 0; }
    std::optional<std::string> Value(const std::string& name) const {
        const auto found = values.find(name);
        if (found == values.end()) return std::nullopt;
        return found->second;
    }
};

const std::set<std::string> VALUE_OPTIONS = {"--game", "--mods", "--out", "--wine-prefix"};
const std::set<std::string> FLAG_OPTIONS = {"--replace", "--json", "--wine", "--help"};

struct CommandRules {
    std::set<std::string> options;
    size_t files;
};

const std::map<std::string, CommandRules> COMMANDS = {
    {"build", {{"--game", "--mods", "--out", "--replace", "--wine", "--wine-prefix"}, 0}},
    {"check", {{"--game", "--wine", "--wine-prefix"}, 1}},
    {"list", {{"--json"}, 1}},
};

std::string Usage() {
    std::string usage = USAGE;
    if (PLATFORM_MAPS_THROUGH_WINE) usage += WINE_USAGE;
    usage += PLATFORM_MAPS_THROUGH_WINE ? WINE_EXAMPLES : EXAMPLES;
    return usage;
}

Arguments Parse(const std::vector<std::string>& arguments) {
    Arguments parsed;
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string argument = arguments[i];
        if (argument == "-h" || argument == "help") argument = "--help";
        if (argument.size() > 2 && argument.compare(0, 2, "--") == 0) {
            std::string name = argument;
            std::optional<std::string> value;
            if (const size_t equals = argument.find('='); equals != std::string::npos) {
                name = argument.substr(0, equals);
                value = argument.substr(equals + 1);
            }
            if (VALUE_OPTIONS.count(name) != 0) {
                if (!value) {
                    if (i + 1 == arguments.size()) throw Failure{name + " needs a value"};
                    value = arguments[++i];
                }
                if (value->empty()) throw Failure{name + " needs a value"};
                if (parsed.values.count(name) != 0) throw Failure{name + " is given twice"};
                parsed.values[name] = *value;
            } else if (FLAG_OPTIONS.count(name) != 0 && !value) {
                parsed.flags.insert(name);
            } else {
                throw Failure{"unknown option " + argument};
            }
        } else if (parsed.command.empty()) {
            parsed.command = argument;
        } else {
            parsed.files.push_back(argument);
        }
    }
    if (parsed.Has("--help")) return parsed;
    if (parsed.command.empty()) throw Failure{"no command given"};
    const auto rules = COMMANDS.find(parsed.command);
    if (rules == COMMANDS.end()) throw Failure{"unknown command " + parsed.command};
    for (const auto& [name, value] : parsed.values) {
        if (rules->second.options.count(name) == 0) throw Failure{parsed.command + " takes no " + name};
    }
    for (const std::string& flag : parsed.flags) {
        if (rules->second.options.count(flag) == 0) throw Failure{parsed.command + " takes no " + flag};
    }
    if (parsed.files.size() != rules->second.files) {
        throw Failure{rules->second.files == 0 ? parsed.command + " takes no file: " + parsed.files.front()
                                               : parsed.command + " needs one list file"};
    }
    return parsed;
}

PathView ViewOf(const Arguments& arguments) {
    PathView view;
    view.wine = arguments.Has("--wine") || arguments.Value("--wine-prefix");
    if (view.wine && !PLATFORM_MAPS_THROUGH_WINE)
        throw Failure{"--wine and --wine-prefix are for the Linux build: here paths are already as the game "
                      "sees them"};
    if (const auto prefix = arguments.Value("--wine-prefix")) view.winePrefix = LocalPath(*prefix);
    return view;
}

fs::path ExistingFolder(const std::string& argument, const std::string& what) {
    const fs::path folder = LocalPath(argument);
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    if (!fs::exists(status)) throw Failure{"the " + what + " " + ShownPath(folder) + " does not exist"};
    if (!fs::is_directory(status))
        throw Failure{"the " + what + " " + ShownPath(folder) + " is not a folder"};
    return folder;
}

std::wstring GamePathOrFail(const fs::path& local, const PathView& view) {
    std::string error;
    const std::optional<std::wstring> path = GamePathOf(local, view, error);
    if (!path) throw Failure{error};
    return *path;
}

// The whole file, or empty when it does not exist; other failures are thrown.
std::optional<std::string> ReadWholeFile(const fs::path& path, bool mayBeMissing) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status)) {
        if (mayBeMissing) return std::nullopt;
        throw Failure{ShownPath(path) + " does not exist"};
    }
    if (fs::is_directory(status)) throw Failure{ShownPath(path) + " is a folder, not a list file"};
    std::ifstream file(path, std::ios::binary);
    if (!file) throw Failure{"cannot open " + ShownPath(path)};
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) throw Failure{"cannot read " + ShownPath(path)};
    return bytes;
}

std::string Count(size_t count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// --- build -----------------------------------------------------------------------------

struct ModFile {
    std::wstring relative;
    ListPair pair;
};

std::vector<ModFile> CollectModFiles(const fs::path& mods, const std::wstring& gameFolder,
                                     const std::wstring& modsFolder, const fs::path& output) {
    std::vector<ModFile> files;
    std::error_code error;
    const fs::path outputFull = fs::weakly_canonical(fs::absolute(output), error);
    const fs::path temporary = outputFull.string() + ".tmp";
    for (fs::recursive_directory_iterator it(mods, error), end; it != end; it.increment(error)) {
        if (error) break;
        if (!it->is_regular_file(error)) continue;
        const fs::path full = fs::weakly_canonical(fs::absolute(it->path()), error);
        if (full == outputFull || full == temporary) continue;
        const fs::path relative = it->path().lexically_relative(mods);
        const std::optional<std::wstring> text = RelativeText(relative);
        if (!text)
            throw Failure{"the name of " + ShownPath(it->path()) +
                          " is not valid UTF-8, so the game cannot open it"};
        if (text->find(L'|') != std::wstring::npos)
            throw Failure{"the name of " + ShownPath(it->path()) +
                          " holds a |, which separates the list's fields"};
        ModFile file;
        file.relative = *text;
        file.pair.key = GameUpperCase(JoinGamePath(gameFolder, *text));
        file.pair.value = JoinGamePath(modsFolder, *text);
        for (const std::wstring* field : {&file.pair.key, &file.pair.value}) {
            if (field->size() > MAX_REDIRECT_FIELD_LENGTH)
                throw Failure{"the path " + ShownField(*field) + " is " + std::to_string(field->size()) +
                              " characters long; the module reads at most 258 (use shorter folder names)"};
        }
        files.push_back(std::move(file));
    }
    if (error) throw Failure{"cannot read the mods folder " + ShownPath(mods) + ": " + error.message()};
    std::sort(files.begin(), files.end(), [](const ModFile& a, const ModFile& b) {
        return ComparePathOrder(a.pair.key, b.pair.key) < 0;
    });
    return files;
}

int Build(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    const PathView view = ViewOf(arguments);
    if (PLATFORM_MAPS_THROUGH_WINE && !view.wine)
        throw Failure{"on Linux the list is for a game run under Wine or Proton: add --wine, so that paths "
                      "are written as Wine shows them to the game (see --help)"};
    const auto gameArgument = arguments.Value("--game");
    const auto modsArgument = arguments.Value("--mods");
    if (!gameArgument) throw Failure{"build needs --game GAME_DIR, the game's folder"};
    if (!modsArgument) throw Failure{"build needs --mods MOD_DIR, the folder of mod files"};
    const fs::path game = ExistingFolder(*gameArgument, "game folder");
    const fs::path mods = ExistingFolder(*modsArgument, "mods folder");
    std::error_code error;
    if (fs::equivalent(game, mods, error))
        throw Failure{"the mods folder is the game folder: every file would replace itself"};
    const fs::path output =
        arguments.Value("--out") ? LocalPath(*arguments.Value("--out")) : game / "MODS" / "Vantor.dat";

    const std::wstring gameFolder = GamePathOrFail(game, view);
    const std::wstring modsFolder = GamePathOrFail(mods, view);
    const std::vector<ModFile> files = CollectModFiles(mods, gameFolder, modsFolder, output);
    if (files.empty()) throw Failure{"there are no files under the mods folder " + ShownPath(mods)};

    std::vector<ListPair> written;
    // Which entry of the list being written decides each key, in the module's path order.
    std::map<std::wstring, size_t, PathOrderLess> deciding;
    std::map<size_t, std::wstring> source; // entry number -> the mod file that made it
    size_t kept = 0;
    if (!arguments.Has("--replace")) {
        if (const std::optional<std::string> bytes = ReadWholeFile(output, true)) {
            const ListFile existing = ReadListFile(*bytes);
            if (existing.looksLittleEndianUnmarked || existing.decoded.stop != RedirectListDecodeStop::None ||
                existing.tooLongField || existing.unpairedKey) {
                throw Failure{ShownPath(output) +
                              " holds text that the module cannot read (see vantor-dat check " +
                              ShownPath(output) + "): mend it, or write a fresh list with --replace"};
            }
            for (const ListEntry& entry : existing.entries) {
                written.push_back({entry.key, entry.value});
                deciding.try_emplace(entry.key, written.size());
            }
            kept = written.size();
        }
    }
    size_t added = 0;
    size_t alreadyListed = 0;
    for (const ModFile& file : files) {
        const auto [found, inserted] = deciding.try_emplace(file.pair.key, written.size() + 1);
        if (inserted) {
            written.push_back(file.pair);
            source[written.size()] = file.relative;
            ++added;
            continue;
        }
        const ListPair& earlier = written[found->second - 1];
        if (earlier.value == file.pair.value) {
            ++alreadyListed;
        } else if (const auto made = source.find(found->second); made != source.end()) {
            err << "vantor-dat: warning: " << ShownField(file.relative) << " and " << ShownField(made->second)
                << " replace the same game file " << ShownField(file.pair.key)
                << " (names differ only in case); "
                << "only " << ShownField(made->second) << " is listed\n";
        } else {
            err << "vantor-dat: warning: " << ShownField(file.pair.key) << " is already listed by entry "
                << found->second << " with " << ShownField(earlier.value)
                << ", which stays (the first entry wins): " << ShownField(file.relative)
                << " is not added. Use --replace to write the list anew\n";
        }
    }

    std::string failure;
    fs::create_directories(output.parent_path().empty() ? fs::path(".") : output.parent_path(), error);
    if (!ReplaceWholeFile(output, EncodeList(written), failure)) throw Failure{failure};
    out << "Game folder as the game sees it: " << Utf8FromUtf16(gameFolder) << "\n";
    out << "Wrote " << ShownPath(output) << ": " << Count(written.size(), "entry", "entries") << " (" << added
        << " new";
    if (kept != 0) out << ", " << kept << " kept";
    if (alreadyListed != 0) out << ", " << alreadyListed << " already listed";
    out << ")\n";
    return EXIT_CLEAN;
}

// --- check and list --------------------------------------------------------------------

int Check(const Arguments& arguments, std::ostream& out) {
    const PathView view = ViewOf(arguments);
    const fs::path listPath = LocalPath(arguments.files.front());
    const std::string bytes = *ReadWholeFile(listPath, false);

    CheckContext context;
    context.upperCase = GameUpperCase;
    if (const auto game = arguments.Value("--game")) {
        if (PLATFORM_MAPS_THROUGH_WINE && !view.wine)
            throw Failure{"--game needs --wine on Linux, to see the game folder as the game under Wine does"};
        context.gameFolder = GamePathOrFail(ExistingFolder(*game, "game folder"), view);
    }
    const bool canLook = !PLATFORM_MAPS_THROUGH_WINE || view.wine;
    context.replacement = [&](const std::wstring& path) {
        return canLook ? LookAtReplacement(path, view) : ReplacementState::NotChecked;
    };

    const ListFile list = ReadListFile(bytes);
    const std::vector<Finding> findings = CheckList(list, context);
    const std::string name = ShownPath(listPath);
    for (const Finding& finding : findings) {
        out << name << ": ";
        if (finding.entry != 0) out << "entry " << finding.entry << ": ";
        out << finding.message << "\n";
    }
    const auto used = static_cast<size_t>(
        std::count_if(list.entries.begin(), list.entries.end(), [](const ListEntry& e) { return e.Wins(); }));
    out << name << ": " << Count(used, "entry", "entries") << " used by the module, "
        << (findings.empty() ? "no problems" : Count(findings.size(), "problem", "problems")) << "\n";
    if (!canLook)
        out << name
            << ": replacement files not checked: add --wine to look for them as the game under Wine "
               "does\n";
    return findings.empty() ? EXIT_CLEAN : EXIT_PROBLEMS;
}

std::string JsonString(std::wstring_view field) {
    std::string json = "\"";
    for (const char c : Utf8FromUtf16(field)) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            json += escaped;
        } else {
            json += c;
        }
    }
    return json + "\"";
}

int List(const Arguments& arguments, std::ostream& out) {
    const ListFile list = ReadListFile(*ReadWholeFile(LocalPath(arguments.files.front()), false));
    const bool json = arguments.Has("--json");
    if (json) out << "[";
    bool first = true;
    for (const ListEntry& entry : list.entries) {
        if (!entry.Wins()) continue;
        if (json) {
            out << (first ? "\n" : ",\n") << "  {\"entry\": " << entry.number
                << ", \"key\": " << JsonString(entry.key) << ", \"value\": " << JsonString(entry.value)
                << "}";
        } else {
            out << ShownField(entry.key) << "\t" << ShownField(entry.value) << "\n";
        }
        first = false;
    }
    if (json) out << (first ? "]\n" : "\n]\n");
    return EXIT_CLEAN;
}

} // namespace

int RunVantorDat(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    try {
        const Arguments parsed = Parse(arguments);
        if (parsed.Has("--help")) {
            out << Usage();
            return EXIT_CLEAN;
        }
        if (parsed.command == "build") return Build(parsed, out, err);
        if (parsed.command == "check") return Check(parsed, out);
        return List(parsed, out);
    } catch (const Failure& failure) {
        err << "vantor-dat: " << failure.message << "\n";
        if (arguments.empty() || failure.message.find("command") != std::string::npos)
            err << "Run vantor-dat --help for the commands.\n";
        return EXIT_UNUSABLE;
    } catch (const std::exception& exception) {
        err << "vantor-dat: " << exception.what() << "\n";
        return EXIT_UNUSABLE;
    }
}
