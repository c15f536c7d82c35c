/*
 * Runs the vantor-dat command line: it parses the arguments, carries out one of four commands on a
 * redirect list and turns the outcome into text and an exit status. RunVantorDat is the entry
 * point; Parse checks the arguments against the option and command tables before a command handler
 * sees them. The handlers convert local paths into the form the game sees through a View, read
 * lists and traces as whole files, and leave scanning, checking and explaining to the helpers they
 * include. Bad input at any depth is thrown as a Failure and caught in RunVantorDat, so handlers
 * return a status only when they ran to the end.
 */
#include "commands.h"

#include "explain.h"
#include "game_path.h"
#include "list_check.h"
#include "list_file.h"
#include "mod_files.h"
#include "platform.h"
#include "redirect/path_order.h"
#include "trace_file.h"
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

// Build and List return this whenever they finish, even after warnings; Check returns it only when
// there are no findings.
constexpr int EXIT_CLEAN = 0;
constexpr int EXIT_PROBLEMS = 1;
// Returned from the two catch blocks of RunVantorDat, so a handler reaches it by throwing, not by
// returning it.
constexpr int EXIT_UNUSABLE = 2;

// The mark {/} stands for the platform's path separator and is filled in by Usage(), so the text
// can't be printed directly.
const char* const USAGE =
    R"(vantor-dat builds, checks and lists "Vantor.dat", the redirect list of the Vantor module
(each entry names a game file and the file the game gets in its place), and explains from a
trace of the game's file opens why a file is redirected or not.

  vantor-dat build --game GAME_DIR --mods MOD_DIR [--out FILE] [--first | --replace] [--all]
                   [--overwrite-read-only]
      Lists every file under MOD_DIR as the replacement of the file at the same place under
      GAME_DIR: MOD_DIR{/}TRACKS{/}L4RA.BUN replaces GAME_DIR{/}TRACKS{/}L4RA.BUN. The key is
      written as the module compares it (absolute, upper case, as the game sees its folder),
      the replacement as the mod file's absolute path. Links to files and folders are followed.
      What is no game file (Thumbs.db, desktop.ini, __MACOSX, names starting with a dot, a
      readme at the top of MOD_DIR) is left out and counted; --all lists it too. A file whose
      name cannot be listed is left out with a warning.
      FILE (default GAME_DIR{/}MODS{/}Vantor.dat, in the MODS folder whatever the case of its
      name) is written as UTF-16 LE with a byte-order mark, in one step: a failure leaves it as
      it was. A link is written through to the file it leads to, and the file keeps its
      permissions; a read-only FILE is written only with --overwrite-read-only (and stays
      read-only). Entries already in FILE stay, first: the first entry for a file wins, so a
      file that FILE already lists keeps its replacement, and vantor-dat says so. --first puts
      MOD_DIR's entries before those already in FILE, so that a newer mod wins over an older
      one (the entries it shadows stay after it, and are named); --replace writes FILE anew
      from MOD_DIR alone. A running game whose MODS{/}Vantor.ini has ReloadRedirectList = 1
      in its [DEBUG] section uses the new FILE for the files it opens from then on (within a
      second); otherwise the game reads it at its next start.

  vantor-dat check FILE [--game GAME_DIR]
      Reads FILE as the module reads it and reports, by entry number, what keeps it from
      working: keys that never match (lower-case letters, relative paths, line ends, a final
      space or dot), with the key that does; replacement files that do not exist or cannot be
      read; duplicates (and which entry wins); fields over 258 characters and decoding errors
      (the module stops reading there); 8-bit text or a missing byte-order mark; a stray final
      byte; and with GAME_DIR keys outside the game folder. Relative replacements are opened
      from the game folder and are checked only with GAME_DIR.
      Exit status: 0 when FILE is clean, 1 when it has problems, 2 when it cannot be read.

  vantor-dat list FILE [--json]
      The entries the module uses, in file order: key and replacement separated by a tab, one
      entry per line (UTF-8; control characters show as <U+000A>), or with --json a JSON array
      of {"entry", "key", "value"} objects holding the fields exactly.

  vantor-dat explain --game GAME_DIR [--trace FILE] [--list FILE] [--mods MOD_DIR] [--json]
      Reads the module's trace of the game's file opens (default
      GAME_DIR{/}MODS{/}Vantor-opens.log, written while MODS{/}Vantor.ini has TraceFileOpens = 1
      in its [DEBUG] section) and the list (default GAME_DIR{/}MODS{/}Vantor.dat), and says
      which listed files the game opened and got redirected (how many times), which it never
      opened, and which of its opens missed an entry meant for them (a key that differs in
      case, separators, drive letter, Wine's Z: and C: forms, or is relative) or, with MOD_DIR,
      have a mod file at the same place: each with the line that redirects it. --json gives
      the same for tools. Exit status: 0 when every listed file was reached, 1 when not, 2 when
      the trace or the list cannot be read.
)";

// Appended by Usage() after the {/} marks have been replaced, so a mark written in this text would
// be printed as it stands.
const char* const WINE_USAGE = R"(
  The list is for a game run under Wine or Proton: add --wine to build and check, so that
  paths are written as Wine shows them to the game (explain reads them so always). A folder
  inside a drive of the Wine prefix gets that drive's letter (a game in
  ~/.wine/drive_c/Games/Carbon is C:\GAMES\CARBON); anything else is on Z:, which is /
  (/home/me/Carbon is Z:\HOME\ME\CARBON). The prefix is $WINEPREFIX, else ~/.wine;
  --wine-prefix DIR names another (for Proton: steamapps/compatdata/APPID/pfx) and implies
  --wine. The prefix used is shown; one named that is no prefix is refused.
)";

const char* const EXAMPLES = R"(
  Examples:
    vantor-dat build --game "C:\Games\Carbon" --mods "C:\Mods\MyTrack"
    vantor-dat check "C:\Games\Carbon\MODS\Vantor.dat" --game "C:\Games\Carbon"
    vantor-dat explain --game "C:\Games\Carbon" --mods "C:\Mods\MyTrack"
)";

// Usage() shows either these examples or the ones above, depending on the platform, so a change to
// one set usually belongs in the other too.
const char* const WINE_EXAMPLES = R"(
  Examples:
    vantor-dat build --wine --game ~/Games/Carbon --mods ~/Mods/MyTrack
    vantor-dat check --wine ~/Games/Carbon/MODS/Vantor.dat --game ~/Games/Carbon
    vantor-dat explain --game ~/Games/Carbon --mods ~/Mods/MyTrack
)";

// Thrown for bad input: its message goes to the user and the exit status is 2.
struct Failure {
    // Printed after "vantor-dat: " and followed by a line end, so it carries neither. If it
    // contains the word "command", RunVantorDat adds a pointer to --help, so rewording a message
    // can add or remove that hint.
    std::string message;
};

// What Parse made of the command line. Options are stored under their full names with the dashes,
// so lookups must be written as Has("--all") or Value("--out").
struct Arguments {
    // The first argument that is neither an option nor an option's value. It can be empty or
    // unknown when --help is given, because Parse then returns before checking it.
    std::string command;
    // The remaining plain arguments. After Parse the number matches the command's rules, which is
    // why Check and List can call front() without testing for an empty vector.
    std::vector<std::string> files;
    // A stored value is never empty: Parse rejects both "--game=" and an empty argument after
    // --game.
    std::map<std::string, std::string> values;
    std::set<std::string> flags;

    bool Has(const std::string& flag) const { return flags.count(flag) != 0; }
    // Gives nothing when the option was not given, which callers use to choose a default.
    std::optional<std::string> Value(const std::string& name) const {
        const auto found = values.find(name);
        if (found == values.end()) return std::nullopt;
        return found->second;
    }
};

// Options that need a value, as "--out FILE" or "--out=FILE". Parse looks here before it looks at
// the flags, so a name belongs in one of the two sets only. A new option must also be entered
// under the commands that accept it in COMMANDS, or Parse refuses it.
const std::set<std::string> VALUE_OPTIONS = {"--game",        "--mods",  "--out",
                                             "--wine-prefix", "--trace", "--list"};
const std::set<std::string> FLAG_OPTIONS = {"--replace", "--first", "--all", "--overwrite-read-only",
                                            "--json",    "--wine",  "--help"};

// What a command accepts: the options it may be given, both kinds together, and the exact number
// of plain arguments after its name.
struct CommandRules {
    std::set<std::string> options;
    // The error text in Parse is worded for 0 or 1; a larger number would need a message of its
    // own.
    size_t files;
};

// --help is absent from these lists because Parse returns before consulting them when it is given.
// A new command needs a row here and a branch in RunVantorDat, where a command without a branch of
// its own ends up in List.
const std::map<std::string, CommandRules> COMMANDS = {
    {"build",
     {{"--game", "--mods", "--out", "--replace", "--first", "--all", "--overwrite-read-only", "--wine",
       "--wine-prefix"},
      0}},
    {"check", {{"--game", "--wine", "--wine-prefix"}, 1}},
    {"list", {{"--json"}, 1}},
    {"explain", {{"--game", "--trace", "--list", "--mods", "--json", "--wine", "--wine-prefix"}, 0}},
};

std::string Usage() {
    std::string usage = USAGE;
    const std::string separator = PLATFORM_MAPS_THROUGH_WINE ? "/" : "\\";
    // The search resumes at the place just replaced; since the separator contains no mark, each
    // pass removes one and the loop ends.
    for (size_t at = usage.find("{/}"); at != std::string::npos; at = usage.find("{/}", at))
        usage.replace(at, 3, separator);
    if (PLATFORM_MAPS_THROUGH_WINE) usage += WINE_USAGE;
    usage += PLATFORM_MAPS_THROUGH_WINE ? WINE_EXAMPLES : EXAMPLES;
    return usage;
}

// Works in two stages: the loop sorts arguments into options and plain words, then the result is
// checked against the command's rules. Because the check waits until the end, options may stand
// before the command: "--json list FILE" parses like "list FILE --json".
Arguments Parse(const std::vector<std::string>& arguments) {
    Arguments parsed;
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string argument = arguments[i];
        // Applies to a plain word in any position, so a list file called "help" has to be named
        // with a path such as "./help". Values that follow an option are taken straight from the
        // input and are not rewritten.
        if (argument == "-h" || argument == "help") argument = "--help";
        // A bare "--" and words with a single dash fail this test and count as plain arguments:
        // "-x" as the first word becomes the command and is then refused as unknown.
        if (argument.size() > 2 && argument.compare(0, 2, "--") == 0) {
            std::string name = argument;
            std::optional<std::string> value;
            // Splits at the first equals sign, so "--out=a=b.dat" gives the name "--out" and the
            // value "a=b.dat".
            if (const size_t equals = argument.find('='); equals != std::string::npos) {
                name = argument.substr(0, equals);
                value = argument.substr(equals + 1);
            }
            if (VALUE_OPTIONS.count(name) != 0) {
                if (!value) {
                    if (i + 1 == arguments.size()) throw Failure{name + " needs a value"};
                    // Takes the next argument whatever it looks like and steps over it, so the
                    // loop doesn't read it again: in "--out --all" the value of --out is "--all".
                    value = arguments[++i];
                }
                if (value->empty()) throw Failure{name + " needs a value"};
                // A second value is refused instead of replacing the first. Repeated flags do no
                // harm, since the set holds each one once.
                if (parsed.values.count(name) != 0) throw Failure{name + " is given twice"};
                parsed.values[name] = *value;
            } else if (FLAG_OPTIONS.count(name) != 0 && !value) {
                // A flag written with a value, such as "--json=1", does not get here and is
                // reported as an unknown option.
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
    // Help needs no valid command, but an unknown or malformed option anywhere on the line has
    // already thrown in the loop.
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
        // front() is called only where the command takes no files; the count differs from 0 there,
        // so at least one file exists.
        throw Failure{rules->second.files == 0 ? parsed.command + " takes no file: " + parsed.files.front()
                                               : parsed.command + " needs one list file"};
    }
    return parsed;
}

// How the command sees paths as the game does, with the Wine prefix it uses shown.
struct View {
    // Passed to each path conversion of a command, so that keys, replacements and the game folder
    // are all expressed in the same drive mapping.
    PathView path;
    std::string prefixShown; // empty when not through Wine
};

// Builds the view from the Wine options. wineImplied is set by Explain, which reads paths through
// Wine on Linux even without --wine; on Windows it has no effect, so explain works there without a
// complaint.
View ViewOf(const Arguments& arguments, bool wineImplied = false) {
    View view;
    // Naming a prefix is enough to turn Wine paths on, without --wine beside it.
    view.path.wine = arguments.Has("--wine") || arguments.Value("--wine-prefix");
    if (view.path.wine && !PLATFORM_MAPS_THROUGH_WINE)
        throw Failure{"--wine and --wine-prefix are for the Linux build: here paths are already as the game "
                      "sees them"};
    view.path.wine = view.path.wine || (wineImplied && PLATFORM_MAPS_THROUGH_WINE);
    if (const auto prefix = arguments.Value("--wine-prefix")) view.path.winePrefix = LocalPath(*prefix);
    if (view.path.wine) {
        // The prefix is examined before any work starts, so an unusable one ends the command here
        // and not halfway through its path conversions.
        const WinePrefix prefix = LookAtWinePrefix(view.path);
        if (!prefix.error.empty()) throw Failure{prefix.error};
        std::error_code error;
        // Comes out as "PATH (origin)" or "PATH (origin; note)", with the path made absolute so
        // that a relative --wine-prefix shows where it leads.
        view.prefixShown = ShownPath(fs::absolute(prefix.path, error)) + " (" + prefix.origin +
                           (prefix.note.empty() ? "" : "; " + prefix.note) + ")";
    }
    return view;
}

// Turns a folder argument into a local path, or throws with `what` naming its role in the message.
// The status is taken through links, so a link to a folder is accepted, and the path is returned
// without resolving it.
fs::path ExistingFolder(const std::string& argument, const std::string& what) {
    const fs::path folder = LocalPath(argument);
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    if (!fs::exists(status)) throw Failure{"the " + what + " " + ShownPath(folder) + " does not exist"};
    if (!fs::is_directory(status))
        throw Failure{"the " + what + " " + ShownPath(folder) + " is not a folder"};
    return folder;
}

// Bridges GamePathOf, which reports trouble through an empty result and a text, to the Failure
// scheme, so callers get a plain path or don't continue.
std::wstring GamePathOrFail(const fs::path& local, const PathView& view) {
    std::string error;
    const std::optional<std::wstring> path = GamePathOf(local, view, error);
    if (!path) throw Failure{error};
    return *path;
}

// The whole file, or empty when it does not exist; other failures are thrown.
std::optional<std::string> ReadWholeFile(const fs::path& path, bool mayBeMissing) {
    // With mayBeMissing false the result always holds a value or the function throws, which is
    // what lets callers dereference it at once.
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status)) {
        if (mayBeMissing) return std::nullopt;
        throw Failure{ShownPath(path) + " does not exist"};
    }
    // On Linux a folder can be opened like a file and fail only when read, so it is turned away
    // before the stream is made.
    if (fs::is_directory(status)) throw Failure{ShownPath(path) + " is a folder, not a list file"};
    std::ifstream file(path, std::ios::binary);
    if (!file) throw Failure{"cannot open " + ShownPath(path)};
    // Binary mode and the stream buffer iterators keep the bytes as they are: the UTF-16 text
    // depends on its zero bytes, line ends and exact length. The extra parentheses keep this from
    // being parsed as a function declaration.
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) throw Failure{"cannot read " + ShownPath(path)};
    return bytes;
}

// The file `name` in the game's MODS folder as the module finds it: each name as written, else
// in another case (as Wine finds it on Linux).
fs::path InModsFolder(const fs::path& game, const std::string& name) {
    std::error_code error;
    const std::optional<fs::path> found = FindInFolder(game, "MODS");
    // A plain file called MODS is passed over here, and the path then falls back to the name as
    // written.
    const fs::path mods = found && fs::is_directory(*found, error) ? *found : game / "MODS";
    // The result need not exist: Build uses it as the place to create the list, and readers report
    // it as missing.
    return FindInFolder(mods, name).value_or(mods / name);
}

// Singular for exactly 1, plural otherwise: "1 entry", "0 entries", "5 entries".
std::string Count(size_t count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// --- build -----------------------------------------------------------------------------

std::string ExistingListProblem(const ListFile& existing, const fs::path& output) {
    // Tells why an existing list can't be extended, or returns an empty string when it can. Build
    // writes back only the entries that were read, so whatever the reader could not turn into an
    // entry would vanish from the file; refusing keeps it. The checks run in order and the first
    // that applies gives the message.
    const std::string name = ShownPath(output);
    if (existing.looks8Bit)
        return name +
               " is 8-bit text (UTF-8 or ANSI), but the module reads UTF-16, so none of its keys "
               "match: save it as UTF-16 (see vantor-dat check " +
               name +
               "), or write a fresh list "
               "with --replace";
    if (!existing.ReadInFull())
        return name + " holds text that the module cannot read (see vantor-dat check " + name +
               "): mend it, or write a fresh list with --replace";
    if (existing.HasDroppedKey()) {
        // unpairedKey is dereferenced only after HasDroppedKey(); its start and length index into
        // the decoded text, not into the bytes of the file.
        const ListStop& key = *existing.unpairedKey;
        return name + " ends in the key \"" +
               ShownField(std::wstring_view(existing.decoded.text).substr(key.start, key.length)) +
               "\" without a replacement, which the module ignores: give it one or remove it, or write a "
               "fresh "
               "list with --replace";
    }
    return {};
}

// Merges the mod files with the existing list and writes the result. The checks, the scan and the
// merge all come before the write near the end, so a Failure in any of them leaves the list file
// untouched.
int Build(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    const View view = ViewOf(arguments);
    if (PLATFORM_MAPS_THROUGH_WINE && !view.path.wine)
        throw Failure{"on Linux the list is for a game run under Wine or Proton: add --wine, so that paths "
                      "are written as Wine shows them to the game (see --help)"};
    if (arguments.Has("--first") && arguments.Has("--replace"))
        throw Failure{
            "--first and --replace do not go together: --replace writes the list from the mods folder "
            "alone"};
    const auto gameArgument = arguments.Value("--game");
    const auto modsArgument = arguments.Value("--mods");
    if (!gameArgument) throw Failure{"build needs --game GAME_DIR, the game's folder"};
    if (!modsArgument) throw Failure{"build needs --mods MOD_DIR, the folder of mod files"};
    const fs::path game = ExistingFolder(*gameArgument, "game folder");
    const fs::path mods = ExistingFolder(*modsArgument, "mods folder");
    std::error_code error;
    // Compares the folders themselves and not their spelling, so a link or another way of writing
    // the same path is caught too. If the comparison fails, it counts as different and the build
    // goes on.
    if (fs::equivalent(game, mods, error))
        throw Failure{"the mods folder is the game folder: every file would replace itself"};
    const fs::path output =
        arguments.Value("--out") ? LocalPath(*arguments.Value("--out")) : InModsFolder(game, "Vantor.dat");
    const bool overwriteReadOnly = arguments.Has("--overwrite-read-only");
    // Asks about the file a link leads to, since that is the one to be written. Testing before the
    // scan spares the user a long run that ends in a refusal.
    if (!overwriteReadOnly && IsReadOnlyFile(WriteTarget(output)))
        throw Failure{ShownPath(output) +
                      " is read-only, so vantor-dat leaves it as it is: make it writable, or "
                      "add --overwrite-read-only to write it anyway (it stays read-only)"};

    ModFolderScan scan;
    scan.mods = mods;
    // Both folders are handed over as the game sees them, because the list's keys and replacements
    // are written in that form, while `mods` is the local path.
    scan.gameFolder = GamePathOrFail(game, view.path);
    scan.modsFolder = GamePathOrFail(mods, view.path);
    scan.output = output;
    scan.all = arguments.Has("--all");
    const ModFiles collected = CollectModFiles(scan);
    for (const std::string& warning : collected.warnings) err << "vantor-dat: warning: " << warning << "\n";
    // Prepared here because it is needed in two places: in the error when nothing else was found,
    // and in the report after writing. Up to four names are shown; with six the text ends in ",
    // ...)".
    std::string leftOut;
    if (!collected.leftOut.empty()) {
        leftOut = Count(collected.leftOut.size(), "file or folder that is no game file",
                        "files and folders that are no game files") +
                  " (";
        for (size_t i = 0; i < collected.leftOut.size() && i < 4; ++i)
            leftOut += (i == 0 ? "" : ", ") + collected.leftOut[i];
        leftOut += collected.leftOut.size() > 4 ? ", ...)" : ")";
    }
    // Without this stop, --replace with an empty mods folder would overwrite a working list with
    // one that has no entries.
    if (collected.files.empty())
        throw Failure{"there are no files under the mods folder " + ShownPath(mods) +
                      (leftOut.empty() ? "" : ": it holds only " + leftOut + "; --all lists them")};

    // Stays empty with --replace or when there is no list yet, and the merge below then works on
    // the mod files alone.
    std::vector<ListPair> existing;
    if (!arguments.Has("--replace")) {
        if (const std::optional<std::string> bytes = ReadWholeFile(output, true)) {
            const ListFile list = ReadListFile(*bytes);
            if (const std::string problem = ExistingListProblem(list, output); !problem.empty())
                throw Failure{problem};
            // Takes all entries, including those an earlier entry for the same key overrides, so
            // that rebuilding doesn't drop lines from the user's list.
            for (const ListEntry& entry : list.entries) existing.push_back({entry.key, entry.value});
        }
    }

    // The new list in file order. Entry numbers count from 1, so entry n is written[n - 1], and
    // written.size() + 1 is the number the next pair will get.
    std::vector<ListPair> written;
    // Which entry of the list being written decides each key, in the module's path order.
    std::map<std::wstring, size_t, PathOrderLess> deciding;
    // Holds entries made from mod files only, so finding a number here also tells a new entry from
    // one kept from the old list.
    std::map<size_t, std::wstring> source; // entry number -> the mod file that made it
    size_t kept = 0;
    size_t added = 0;
    size_t alreadyListed = 0;
    size_t shadowed = 0;
    // Appends the old entries. It runs once, either before the mod files or, with --first, after
    // them. In the first case `source` is still empty, so the entries are copied unchanged,
    // duplicates among them included.
    const auto keepExisting = [&] {
        for (const ListPair& pair : existing) {
            // try_emplace leaves an existing number alone, so the earliest entry goes on deciding
            // its key. With --first, a mod pair K to B and an old pair K to A: K already has
            // number 1, B is the winner, and K to A is reported as shadowed and becomes entry 2.
            const auto [found, inserted] = deciding.try_emplace(pair.key, written.size() + 1);
            if (!inserted && source.count(found->second) != 0) {
                const ListPair& winner = written[found->second - 1];
                if (winner.value == pair.value) {
                    ++alreadyListed; // the mod file is listed already: once is enough
                    continue;
                }
                ++shadowed;
                out << "Shadowed: " << ShownField(pair.key) << " was replaced by " << ShownField(pair.value)
                    << ", now by " << ShownField(winner.value)
                    << " (the old entry stays after the new one, unused)\n";
            }
            // Shadowed entries are appended as well and therefore also count as kept.
            written.push_back(pair);
            ++kept;
        }
    };
    if (!arguments.Has("--first")) keepExisting();
    for (const ModFile& file : collected.files) {
        // The number is reserved before the pair is appended. If the key is taken, nothing is
        // appended in this pass, so numbers and positions stay in step.
        const auto [found, inserted] = deciding.try_emplace(file.pair.key, written.size() + 1);
        if (inserted) {
            written.push_back(file.pair);
            // Must follow push_back: only then is written.size() the number stored in `deciding`
            // for this pair.
            source[written.size()] = file.relative;
            ++added;
            continue;
        }
        // A reference into the vector, valid because nothing is appended in the rest of this pass.
        const ListPair& earlier = written[found->second - 1];
        if (earlier.value == file.pair.value) {
            ++alreadyListed;
        } else if (const auto made = source.find(found->second); made != source.end()) {
            // Two mod files whose names the module's path order treats as equal, such as
            // TRACKS/A.BUN and Tracks/a.bun on a file system that tells case apart. The one
            // collected first stays.
            err << "vantor-dat: warning: " << ShownField(file.relative) << " and " << ShownField(made->second)
                << " replace the same game file " << ShownField(file.pair.key)
                << " (names differ only in case); "
                << "only " << ShownField(made->second) << " is listed\n";
        } else {
            // The key belongs to an old entry. That happens only when neither --first nor
            // --replace is given: with --first the old entries aren't in the list yet, and with
            // --replace there are none.
            err << "vantor-dat: warning: " << ShownField(file.pair.key) << " is already listed by entry "
                << found->second << " with " << ShownField(earlier.value)
                << ", which stays (the first entry wins): " << ShownField(file.relative)
                << " is not added. Use --first to put the new mod first, or --replace to write the list "
                   "anew\n";
        }
    }
    if (arguments.Has("--first")) keepExisting();

    std::string failure;
    const fs::path target = WriteTarget(output);
    // For "--out new.dat" the parent path is empty, so the current folder stands in for it. The
    // error code keeps a failure from throwing here; the write that follows is what decides
    // success.
    fs::create_directories(target.parent_path().empty() ? fs::path(".") : target.parent_path(), error);
    if (!ReplaceWholeFile(output, EncodeList(written), overwriteReadOnly, failure)) throw Failure{failure};
    if (!view.prefixShown.empty()) out << "Wine prefix: " << view.prefixShown << "\n";
    out << "Game folder as the game sees it: " << Utf8FromUtf16(scan.gameFolder) << "\n";
    if (!leftOut.empty()) out << "Left out " << leftOut << ": --all lists them\n";
    out << "Wrote " << ShownPath(output);
    if (target != output) out << " (through the link, to " << ShownPath(target) << ")";
    // The total is the new entries plus the kept ones; shadowed entries are part of the kept, and
    // those already listed are left out of the total. With --first, three old entries, one of them
    // shadowed, and two new files give "5 entries (2 new, 3 kept, 1 shadowed)".
    out << ": " << Count(written.size(), "entry", "entries") << " (" << added << " new";
    if (kept != 0) out << ", " << kept << " kept";
    if (shadowed != 0) out << ", " << shadowed << " shadowed";
    if (alreadyListed != 0) out << ", " << alreadyListed << " already listed";
    out << ")\n";
    return EXIT_CLEAN;
}

// --- check, list and explain ----------------------------------------------------------

int Check(const Arguments& arguments, std::ostream& out) {
    // Gathers what CheckList needs to know about the game's surroundings, then prints its
    // findings. The context stays partly unfilled when options are absent: without --game there is
    // no game folder in it.
    const View view = ViewOf(arguments);
    const fs::path listPath = LocalPath(arguments.files.front());
    const std::string bytes = *ReadWholeFile(listPath, false);

    CheckContext context;
    context.upperCase = GameUpperCase;
    if (const auto game = arguments.Value("--game")) {
        if (PLATFORM_MAPS_THROUGH_WINE && !view.path.wine)
            throw Failure{"--game needs --wine on Linux, to see the game folder as the game under Wine does"};
        context.gameFolder = GamePathOrFail(ExistingFolder(*game, "game folder"), view.path);
    }
    // On Linux a replacement such as "C:\..." can be looked up only through a Wine prefix, so
    // without --wine the files are reported as not checked.
    const bool canLook = !PLATFORM_MAPS_THROUGH_WINE || view.path.wine;
    GameFileFinder finder(view.path);
    // Captures the finder and canLook by reference, so both must live until CheckList returns.
    context.replacement = [&](const std::wstring& path) {
        return canLook ? finder.LookAt(path) : ReplacementState::NotChecked;
    };
    if (view.path.wine) context.driveOwner = "the Wine prefix";

    const ListFile list = ReadListFile(bytes);
    const std::vector<Finding> findings = CheckList(list, context);
    const std::string name = ShownPath(listPath);
    if (!view.prefixShown.empty()) out << "Wine prefix: " << view.prefixShown << "\n";
    for (const Finding& finding : findings) {
        out << name << ": ";
        // Number 0 marks a finding that concerns the list as a whole and not one entry.
        if (finding.entry != 0) out << "entry " << finding.entry << ": ";
        out << finding.message << "\n";
    }
    // Text that is empty because decoding stopped at an error is not called empty. The remark is
    // not a finding, so it alone does not change the exit status.
    if (list.decoded.text.empty() && list.decoded.stop == RedirectListDecodeStop::None)
        out << name << ": the list is empty: the module redirects nothing\n";
    // Counts only entries that win their key, so the number can be lower than that of the entries
    // in the file.
    const auto used = static_cast<size_t>(
        std::count_if(list.entries.begin(), list.entries.end(), [](const ListEntry& e) { return e.Wins(); }));
    out << name << ": " << Count(used, "entry", "entries") << " used by the module, "
        << (findings.empty() ? "no problems" : Count(findings.size(), "problem", "problems")) << "\n";
    if (!canLook)
        out << name
            << ": replacement files not checked: add --wine to look for them as the game under Wine "
               "does\n";
    // Leaving the replacement files unchecked is not a problem in itself, so such a run can still
    // end with 0.
    return findings.empty() ? EXIT_CLEAN : EXIT_PROBLEMS;
}

int List(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    const fs::path path = LocalPath(arguments.files.front());
    const ListFile list = ReadListFile(*ReadWholeFile(path, false));
    // Goes to the error stream, so that the standard output holds nothing but entries and JSON
    // stays parseable. The status remains 0.
    if (list.looks8Bit || list.looksLittleEndianUnmarked)
        err << "vantor-dat: warning: the module reads " << ShownPath(path)
            << " as garbled text, as below: it is not UTF-16 with a byte-order mark (see vantor-dat check)\n";
    const bool json = arguments.Has("--json");
    if (json) out << "[";
    bool first = true;
    for (const ListEntry& entry : list.entries) {
        // Overridden entries are skipped but keep their numbers: if entry 2 repeats the key of
        // entry 1, the JSON shows entries 1 and 3.
        if (!entry.Wins()) continue;
        if (json) {
            // The comma goes before each object except the first, so none trails after the last.
            // With no entries `first` stays true and the output is "[]".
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

// Reads the trace and the list, matches them through the helper of the same name, and prints the
// result as text or JSON.
int Explain(const Arguments& arguments, std::ostream& out) {
    const View view = ViewOf(arguments, true);
    const auto gameArgument = arguments.Value("--game");
    if (!gameArgument) throw Failure{"explain needs --game GAME_DIR, the game's folder"};
    const fs::path game = ExistingFolder(*gameArgument, "game folder");
    const fs::path tracePath = arguments.Value("--trace") ? LocalPath(*arguments.Value("--trace"))
                                                          : InModsFolder(game, "Vantor-opens.log");
    const fs::path listPath =
        arguments.Value("--list") ? LocalPath(*arguments.Value("--list")) : InModsFolder(game, "Vantor.dat");
    const std::optional<fs::path> mods =
        arguments.Value("--mods") ? std::optional(ExistingFolder(*arguments.Value("--mods"), "mods folder"))
                                  : std::nullopt;

    // A missing trace is allowed through here so that the user gets instructions for recording one
    // instead of the plain "does not exist" message.
    const std::optional<std::string> traceBytes = ReadWholeFile(tracePath, true);
    if (!traceBytes)
        throw Failure{
            "there is no trace " + ShownPath(tracePath) +
            ": put TraceFileOpens = 1 into the [DEBUG] section of MODS" +
            (PLATFORM_MAPS_THROUGH_WINE ? "/" : "\\") +
            "Vantor.ini, start the game, let it open the files you want to see, quit it, and run explain "
            "again"};
    const OpenTrace trace = ReadOpenTrace(*traceBytes);
    // Refused only if nothing in it could be understood. An empty file passes as a trace without
    // opens, and a trace without its header passes as long as some opens were read.
    if (!trace.hasHeader && trace.opens.empty() && trace.unreadableLines != 0)
        throw Failure{ShownPath(tracePath) +
                      " is not a trace of the game's file opens written by the module"};
    const ListFile list = ReadListFile(*ReadWholeFile(listPath, false));

    ExplainContext context;
    context.upperCase = GameUpperCase;
    context.gameFolder = GamePathOrFail(game, view.path);
    GameFileFinder finder(view.path);
    // modFile stays unset without --mods, so the search for mod files at the same place depends on
    // that option.
    if (mods) {
        context.modFile = [&](std::wstring_view relative) -> std::optional<std::wstring> {
            const std::optional<fs::path> found = finder.FindBelow(*mods, relative);
            if (!found) return std::nullopt;
            std::string error;
            // The error text is dropped: a mod file whose path can't be expressed for the game
            // counts as not found and does not end the command.
            return GamePathOf(*found, view.path, error);
        };
    }
    // The leading :: reaches the helper declared outside; without it the name would mean the
    // handler being defined here.
    const Explanation explanation = ::Explain(list, trace, context);
    ExplainSources sources{ShownPath(tracePath), ShownPath(listPath), view.prefixShown};
    if (arguments.Has("--json"))
        WriteExplanationJson(out, explanation, trace, sources);
    else
        WriteExplanation(out, explanation, trace, list, context, sources);
    return explanation.Status();
}

} // namespace

// Runs one command line and returns its exit status, writing results to `out` and messages to
// `err`.
int RunVantorDat(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    try {
        const Arguments parsed = Parse(arguments);
        // Must come before the dispatch, since with --help the command may be empty or unknown.
        if (parsed.Has("--help")) {
            out << Usage();
            return EXIT_CLEAN;
        }
        if (parsed.command == "build") return Build(parsed, out, err);
        if (parsed.command == "check") return Check(parsed, out);
        if (parsed.command == "explain") return Explain(parsed, out);
        // Parse lets through only the names in COMMANDS, so "list" is the one left at this point.
        return List(parsed, out, err);
    } catch (const Failure& failure) {
        // Failure is not derived from std::exception and needs this handler of its own; the next
        // one takes errors thrown by the standard library.
        err << "vantor-dat: " << failure.message << "\n";
        if (arguments.empty() || failure.message.find("command") != std::string::npos)
            err << "Run vantor-dat --help for the commands.\n";
        return EXIT_UNUSABLE;
    } catch (const std::exception& exception) {
        err << "vantor-dat: " << exception.what() << "\n";
        return EXIT_UNUSABLE;
    }
}
