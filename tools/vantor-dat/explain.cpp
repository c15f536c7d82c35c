/*
 * Matches the opens recorded in a trace against a redirect list and reports how the two fit.
 * Explain gathers the opens by lookup key, gives each winning entry a state from that tally, then
 * compares the keys that were not redirected with entries of the same last name to find near
 * misses. The resulting Explanation feeds two writers, one for text and one for JSON, and its
 * Status. LoosePath is the common ground of the comparisons: paths are compared after it has
 * evened out case, separators and stripped characters. Explanation points into the ListFile, so
 * the list must outlive it unchanged.
 */
#include "explain.h"

#include "list_check.h"
#include "redirect/path_order.h"
#include "utf8_text.h"

#include <map>
#include <ostream>
#include <unordered_map>

namespace {

using UpperCase = std::function<std::wstring(std::wstring_view)>;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Looks at the first two characters alone, so "C:" and "C:file" count as having a drive as well as
// "C:\file".
bool HasDrive(std::wstring_view path) {
    return path.size() >= 2 && path[1] == L':' &&
           ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
}

bool EndsWith(std::wstring_view text, std::wstring_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Separators made one '\', nothing else changed.
std::wstring OneSeparator(std::wstring_view path) {
    // Keeps a second '\' when the first is all there is so far, so the "\\" of a network path
    // survives while later runs shrink to one. Trailing separators go too, down to three
    // characters, which leaves "C:\" whole.
    std::wstring out;
    for (const wchar_t c : path) {
        if (!IsSeparator(c)) {
            out += c;
        } else if (out.empty() || out.back() != L'\\' || out.size() == 1) {
            out += L'\\';
        }
    }
    while (out.size() > 3 && out.back() == L'\\') out.pop_back();
    return out;
}

// Expects the output of LoosePath, since it looks for '\' and not '/'. A path without a separator
// is its own last name.
std::wstring LastName(std::wstring_view loose) {
    const size_t slash = loose.rfind(L'\\');
    return std::wstring(slash == std::wstring_view::npos ? loose : loose.substr(slash + 1));
}

// What the trace says about one lookup key, summed over its opens.
struct KeyOpens {
    std::wstring key;
    // The spelling of the first open; later spellings are dropped.
    std::wstring name;
    size_t opens = 0;
    size_t redirected = 0;
    // From the last redirected open, empty while none was redirected.
    std::wstring target;
};

std::string Times(size_t count) { return count == 1 ? "1 time" : std::to_string(count) + " times"; }

std::string Quoted(std::wstring_view text) {
    std::string quoted = "\"";
    quoted += ShownField(text);
    return quoted += '"';
}

} // namespace

// Raises the whole path first, then copies it character by character, cleaning each name as it
// ends. With an upper case that raises ASCII letters, "c:/Game /Tracks.\\x.bun" gives
// "C:\GAME\TRACKS\X.BUN". Explain also passes an upper case that changes nothing, to see whether
// the trimming alone alters a path.
std::wstring LoosePath(std::wstring_view path, const UpperCase& upperCase) {
    const std::wstring upper = upperCase(path);
    std::wstring out;
    out.reserve(upper.size());
    // Trims the name at the end of `out`. It stops at a whole "." or "..", which are parts with a
    // meaning and not names with stray dots, and at the '\' before the name, so a name made of
    // spaces alone disappears.
    const auto endName = [&out] {
        while (!out.empty() && (out.back() == L' ' || out.back() == L'.') && out != L"." && out != L".." &&
               !EndsWith(out, L"\\.") && !EndsWith(out, L"\\.."))
            out.pop_back();
    };
    for (const wchar_t c : upper) {
        if (!IsSeparator(c)) {
            out += c;
            continue;
        }
        // The name must be trimmed before its separator is added: afterwards the '\' would shield
        // its trailing spaces and dots from endName.
        endName();
        // As in OneSeparator, a second '\' is allowed at the very start for network paths.
        if (out.empty() || out.back() != L'\\' || out.size() == 1) out += L'\\';
    }
    // The last name has no separator after it to trigger the trimming in the loop.
    endName();
    while (out.size() > 3 && out.back() == L'\\') out.pop_back();
    return out;
}

size_t Explanation::Count(EntryState state) const {
    size_t count = 0;
    for (const ExplainedEntry& entry : entries) count += entry.state == state ? 1 : 0;
    return count;
}

// With no entries the counts are equal at 0, so an empty list gives 0 unless a mod file was
// suggested.
int Explanation::Status() const {
    return Count(EntryState::Redirected) == entries.size() && suggestions.empty() ? 0 : 1;
}

// Works in three passes: opens into `byKey`, entries into states and `byLastName`, then the opened
// keys against `byLastName`. The last pass needs both maps complete. `context.upperCase` must hold
// a function, as it is called unconditionally for each winning entry; `gameFolder` and `modFile`
// may be empty and then merely switch off the checks that use them.
Explanation Explain(const ListFile& list, const OpenTrace& trace, const ExplainContext& context) {
    Explanation explanation;
    // The map's keys are views of the trace's own strings, so `trace` must not change while it is
    // in use. Being ordered, the map also fixes the order of the suggestions, whatever the order
    // of the opens.
    std::map<std::wstring_view, KeyOpens, PathOrderLess> byKey;
    for (const TraceLine& open : trace.opens) {
        if (open.key.empty()) continue;
        ++explanation.opens;
        KeyOpens& opens = byKey[open.key];
        // The old count is 0 just for the first open of a key, which supplies the key and name.
        if (opens.opens++ == 0) {
            opens.key = open.key;
            opens.name = open.name;
        }
        if (open.redirected) {
            ++opens.redirected;
            opens.target = open.target;
        }
    }
    explanation.files = byKey.size();

    // The list's entries, and an index of their keys by last name for the near misses.
    std::unordered_map<std::wstring, std::vector<const ListEntry*>> byLastName;
    for (const ListEntry& entry : list.entries) {
        // An entry that loses to another one for the same file is not used by the module. Listing
        // it would credit the same opens twice.
        if (!entry.Wins()) continue;
        ExplainedEntry explained;
        explained.entry = &entry;
        if (const auto found = byKey.find(std::wstring_view(entry.key)); found != byKey.end()) {
            explained.opens = found->second.opens;
            explained.redirected = found->second.redirected;
            // One redirected open is enough: 3 opens with 1 redirected make the entry Redirected,
            // and WriteExplanation then shows both counts.
            explained.state = explained.redirected != 0 ? EntryState::Redirected : EntryState::NotRedirected;
            if (explained.redirected != 0 && found->second.target != entry.value)
                explained.tracedTarget = found->second.target;
        }
        explanation.entries.push_back(explained);
        // The near-miss tests below look for paths that end alike, so only entries sharing the
        // last name need comparing. Indexing the loose form lets "l4ra.bun " be found from an open
        // of "L4RA.BUN".
        byLastName[LastName(LoosePath(entry.key, context.upperCase))].push_back(&entry);
    }

    // Put through the same LoosePath as the traced keys, so that a plain prefix comparison works.
    const std::optional<std::wstring> game =
        context.gameFolder ? std::optional(LoosePath(*context.gameFolder, context.upperCase)) : std::nullopt;
    for (const auto& [keyView, opens] : byKey) {
        const std::wstring traced = LoosePath(opens.key, context.upperCase);
        std::wstring relative; // below the game folder
        // The character after the prefix must be a separator, or else "C:\GAME" would claim
        // "C:\GAME2\X.BUN". A root such as "C:\" already ends in one.
        if (game && traced.size() > game->size() + 1 && traced.compare(0, game->size(), *game) == 0 &&
            (traced[game->size()] == L'\\' || game->back() == L'\\')) {
            // With the game in "C:\GAME" (7 characters), "C:\GAME\TRACKS\L4RA.BUN" is cut at 8 and
            // gives "TRACKS\L4RA.BUN"; with a root the cut is at its own length.
            relative = traced.substr(game->back() == L'\\' ? game->size() : game->size() + 1);
            // Counted before redirected keys are skipped, so that 0 really means no traced key
            // lies in the game folder.
            ++explanation.inGameFolder;
        }
        if (opens.redirected != 0) continue;
        // Set once an entry explains the open, which keeps the mod-file lookup below from
        // suggesting a second source for it.
        bool meant = false;
        if (const auto candidates = byLastName.find(LastName(traced)); candidates != byLastName.end()) {
            for (const ListEntry* entry : candidates->second) {
                // Such an entry already has the right key and is reported as NotRedirected; a
                // respelled line would not help.
                if (ComparePathOrder(entry->key, opens.key) == 0) continue; // the list changed since
                const std::wstring listed = LoosePath(entry->key, context.upperCase);
                std::optional<MissReason> reason;
                if (listed == traced) {
                    // The loose forms are equal, so the keys differ in stripped characters, case
                    // or separators. Evening out the separators first isolates the other two: if
                    // the trimming still changes the key, that is the reason, otherwise case is
                    // tried, and separators are what remains. A key with several differences gets
                    // the first of these, so "C:\GAME\l4ra.bun " is reported for its trailing
                    // space.
                    const std::wstring separated = OneSeparator(entry->key);
                    if (LoosePath(separated, [](std::wstring_view p) { return std::wstring(p); }) !=
                        separated)
                        reason = MissReason::TrailingSpaceOrDot;
                    else if (context.upperCase(separated) != separated)
                        reason = MissReason::Case;
                    else
                        reason = MissReason::Separators;
                } else if (HasDrive(listed) && HasDrive(traced) && listed[0] != traced[0]) {
                    // Dropping the two characters of the drive leaves a rest that starts with '\'
                    // in an absolute path, so an ending that matches starts at a whole name.
                    const std::wstring_view listedRest = std::wstring_view(listed).substr(2);
                    const std::wstring_view tracedRest = std::wstring_view(traced).substr(2);
                    // Equal rests mean just another drive, even when one of them is Z:. Otherwise
                    // the longer path must be the one on Z:, as with
                    // "Z:\HOME\PFX\DRIVE_C\GAME\A.BUN" and "C:\GAME\A.BUN": the Z: path spells out
                    // the folders above the prefix's drive.
                    if (listedRest == tracedRest)
                        reason = MissReason::Drive;
                    else if ((listed[0] == L'Z' && EndsWith(listedRest, tracedRest)) ||
                             (traced[0] == L'Z' && EndsWith(tracedRest, listedRest)))
                        reason = MissReason::WineDrive;
                }
                if (!reason && !HasDrive(listed) &&
                    !(listed.size() > 1 && listed[0] == L'\\' && listed[1] == L'\\')) {
                    // The leading '\' makes the match start at a whole name: "TRACKS\L4RA.BUN"
                    // fits "C:\GAME\TRACKS\L4RA.BUN", while "RACKS\L4RA.BUN" does not.
                    const std::wstring tail = listed[0] == L'\\' ? listed : L"\\" + listed;
                    if (EndsWith(traced, tail)) reason = MissReason::Relative;
                }
                // Tried last, as the loosest match: with the game in "C:\GAME", an entry for
                // "D:\OLD\TRACKS\L4RA.BUN" is taken as meant for "C:\GAME\TRACKS\L4RA.BUN".
                if (!reason && !relative.empty() && EndsWith(listed, L"\\" + relative))
                    reason = MissReason::OtherFolder;
                // Sharing a last name is not enough for a suggestion.
                if (!reason) continue;
                // Joins the key the module looked up with the entry's replacement, which is what
                // Suggestion::Line prints. The values follow the order of Suggestion's fields. One
                // open can match several entries and then gives a suggestion for each.
                explanation.suggestions.push_back(
                    {opens.name, opens.key, opens.opens, *reason, entry->number, entry->key, entry->value});
                meant = true;
            }
        }
        if (!meant && !relative.empty() && context.modFile) {
            // Entry number 0 marks a suggestion without a list entry; both writers branch on it.
            if (const std::optional<std::wstring> value = context.modFile(relative))
                explanation.suggestions.push_back(
                    {opens.name, opens.key, opens.opens, MissReason::ModFile, 0, L"", *value});
        }
    }
    return explanation;
}

namespace {

// Returns the end of the sentence that WriteSuggestion starts with "this key misses it: it", so
// each text begins with a verb and has no full stop. ModFile has its own sentence there and yields
// an empty string here.
std::string Because(const Suggestion& suggestion, const ExplainContext& context) {
    const std::wstring& key = suggestion.listKey;
    const std::wstring traced = LoosePath(suggestion.key, context.upperCase);
    switch (suggestion.reason) {
    case MissReason::Case:
        return "differs only in case: the module looks names up in upper case";
    case MissReason::Separators:
        return "differs only in its separators (the module's lookup key has single \\)";
    case MissReason::TrailingSpaceOrDot:
        return "ends a name in a space or a dot, which the system strips from the names the game opens";
    case MissReason::Drive:
        return "is on drive " + ShownField(key.substr(0, 2)) + ", but the game opened the file on " +
               ShownField(traced.substr(0, 2));
    case MissReason::WineDrive:
        // Explain accepts Z: on either side, and the drives differ, so the traced side alone tells
        // which of the two it was.
        if (traced[0] == L'Z')
            return "is on " + ShownField(LoosePath(key, context.upperCase).substr(0, 2)) +
                   ", but the game opened the file on Z:, Wine's drive for the Linux root /: the game ran "
                   "outside the Wine prefix the list was made for";
        return "names the file through Wine's Z: drive (the Linux root /), but the game opened it on " +
               ShownField(traced.substr(0, 2)) + ", a drive of its Wine prefix";
    case MissReason::Relative:
        return "is relative: the module looks up absolute paths";
    case MissReason::OtherFolder:
        return "names the same game file in another folder than the game's";
    case MissReason::ModFile:
        break;
    }
    return {};
}

// These words are the "reason" values of the JSON output; changing one changes that format for its
// readers.
std::string ReasonCode(MissReason reason) {
    switch (reason) {
    case MissReason::Case:
        return "case";
    case MissReason::Separators:
        return "separators";
    case MissReason::TrailingSpaceOrDot:
        return "trailing_space_or_dot";
    case MissReason::Drive:
        return "drive";
    case MissReason::WineDrive:
        return "wine_drive";
    case MissReason::Relative:
        return "relative";
    case MissReason::OtherFolder:
        return "other_folder";
    case MissReason::ModFile:
        return "mod_file";
    }
    return {};
}

std::string StateCode(EntryState state) {
    switch (state) {
    case EntryState::Redirected:
        return "redirected";
    case EntryState::NotRedirected:
        return "not_redirected";
    case EntryState::NeverOpened:
        return "never_opened";
    }
    return {};
}

void WriteSuggestion(std::ostream& out, const Suggestion& suggestion, const ExplainContext& context) {
    out << "    The game opened " << Quoted(suggestion.name) << " (" << Times(suggestion.opens) << ") as "
        << ShownField(suggestion.key) << ", and ";
    if (suggestion.reason == MissReason::ModFile) {
        out << "no entry names it, but the mods folder holds a file at the same place.\n";
    } else {
        out << "this key misses it: it " << Because(suggestion, context) << ".\n";
    }
    out << "    The line that redirects it:\n      " << ShownField(suggestion.Line()) << "\n";
}

} // namespace

// Needs the same trace, list and context that Explain was given, since it mixes their details with
// the results.
void WriteExplanation(std::ostream& out, const Explanation& explanation, const OpenTrace& trace,
                      const ListFile& list, const ExplainContext& context, const ExplainSources& sources) {
    if (!sources.winePrefix.empty()) out << "Wine prefix: " << sources.winePrefix << "\n";
    out << "Trace: " << sources.trace << ": " << explanation.opens << " opens of " << explanation.files
        << " files";
    if (trace.stopped) out << " (the trace stopped at its 10 MiB cap: later opens are not in it)";
    out << "\n";
    if (trace.unreadableLines != 0)
        out << "  " << trace.unreadableLines
            << " lines are not opens as the module writes them (the first is line "
            << trace.firstUnreadableLine << "): left out\n";
    if (trace.cutLastLine) out << "  the last line is cut off (the game ended while writing it): left out\n";
    out << "List: " << sources.list << ": " << explanation.entries.size()
        << (explanation.entries.size() == 1 ? " entry" : " entries") << " used by the module\n";
    // Points to the check command for the details, because entries the module cannot read would
    // make the states below misleading.
    if (list.looksLittleEndianUnmarked || list.looks8Bit ||
        list.decoded.stop != RedirectListDecodeStop::None || list.tooLongField)
        out << "  the module cannot read all of this list: run vantor-dat check on it\n";
    // An empty trace also has no opens in the game folder, hence the test of `opens` first.
    if (explanation.opens != 0 && context.gameFolder && explanation.inGameFolder == 0)
        out << "  none of the traced opens is inside the game folder " << ShownField(*context.gameFolder)
            << ": was the trace made with this game folder"
            << (sources.winePrefix.empty() ? "" : " and this Wine prefix") << "?\n";

    // Groups the suggestions by entry number so each can be printed under its entry. The pointers
    // refer to `explanation.suggestions`, which stays unchanged here.
    std::map<size_t, std::vector<const Suggestion*>> byEntry;
    std::vector<const Suggestion*> modFiles;
    for (const Suggestion& suggestion : explanation.suggestions) {
        if (suggestion.entry == 0)
            modFiles.push_back(&suggestion);
        else
            byEntry[suggestion.entry].push_back(&suggestion);
    }
    // Prints the entries of one state in list order. The title is written with the first match, so
    // a state without entries leaves no empty heading.
    const auto section = [&](EntryState state, const char* title) {
        bool first = true;
        for (const ExplainedEntry& explained : explanation.entries) {
            if (explained.state != state) continue;
            if (first) out << "\n" << title << "\n";
            first = false;
            const ListEntry& entry = *explained.entry;
            out << "  entry " << entry.number << ": " << ShownField(entry.key) << " -> "
                << ShownField(entry.value);
            if (state == EntryState::Redirected) {
                out << ", opened " << Times(explained.opens);
                if (explained.redirected != explained.opens)
                    out << " (redirected " << Times(explained.redirected) << ")";
                if (!explained.tracedTarget.empty())
                    out << "; the traced run redirected it to " << ShownField(explained.tracedTarget)
                        << ", so the list changed since";
            } else if (state == EntryState::NotRedirected) {
                out << ": opened " << Times(explained.opens)
                    << ", but not redirected: the list changed after the traced run (run the game again), or "
                       "the "
                       "module did not read it (see MODS\\Vantor.log)";
            }
            out << "\n";
            // Done for every state: an entry that was redirected for one key may still have been
            // missed by an open under another.
            if (const auto found = byEntry.find(entry.number); found != byEntry.end())
                for (const Suggestion* suggestion : found->second) WriteSuggestion(out, *suggestion, context);
        }
    };
    section(EntryState::Redirected, "Opened by the game and redirected:");
    section(EntryState::NotRedirected, "Opened by the game but not redirected:");
    section(EntryState::NeverOpened, "Never opened in the traced run:");
    if (!modFiles.empty()) {
        out << "\nOpened by the game without an entry, with a file at the same place under the mods "
               "folder:\n";
        for (const Suggestion* suggestion : modFiles) WriteSuggestion(out, *suggestion, context);
    }

    out << "\n"
        << explanation.Count(EntryState::Redirected) << " of " << explanation.entries.size()
        << " listed files reached";
    if (const size_t never = explanation.Count(EntryState::NeverOpened))
        out << ", " << never << " never opened";
    // The trailing underscore is needed because `not` is an operator word in C++.
    if (const size_t not_ = explanation.Count(EntryState::NotRedirected))
        out << ", " << not_ << " opened but not redirected";
    // Counts suggestions, so one opened key that matches two entries adds 2.
    if (!explanation.suggestions.empty())
        out << "; " << explanation.suggestions.size()
            << (explanation.suggestions.size() == 1 ? " open looks" : " opens look")
            << " meant to be redirected: the lines shown redirect them (each in place of the entry it is "
               "under)";
    out << "\n";
}

void WriteExplanationJson(std::ostream& out, const Explanation& explanation, const OpenTrace& trace,
                          const ExplainSources& sources) {
    // The source names are UTF-8 while JsonString takes wide text; a name that fails to convert is
    // written as an empty string.
    const auto text = [](const std::string& utf8) { return JsonString(Utf16FromUtf8(utf8).value_or(L"")); };
    out << "{\n  \"trace\": " << text(sources.trace) << ",\n  \"list\": " << text(sources.list)
        << ",\n  \"trace_stopped\": " << (trace.stopped ? "true" : "false")
        << ",\n  \"opens\": " << explanation.opens << ",\n  \"files\": " << explanation.files
        << ",\n  \"entries\": [";
    // The comma goes before each item but the first, so none trails. `first` still being true
    // after the loop also tells that the array is empty and closes on the same line.
    bool first = true;
    for (const ExplainedEntry& explained : explanation.entries) {
        out << (first ? "\n" : ",\n") << "    {\"entry\": " << explained.entry->number
            << ", \"key\": " << JsonString(explained.entry->key)
            << ", \"value\": " << JsonString(explained.entry->value) << ", \"state\": \""
            << StateCode(explained.state) << "\", \"opens\": " << explained.opens
            << ", \"redirected\": " << explained.redirected << "}";
        first = false;
    }
    out << (first ? "],\n" : "\n  ],\n") << "  \"suggestions\": [";
    first = true;
    for (const Suggestion& suggestion : explanation.suggestions) {
        out << (first ? "\n" : ",\n") << "    {\"name\": " << JsonString(suggestion.name)
            << ", \"key\": " << JsonString(suggestion.key) << ", \"opens\": " << suggestion.opens
            << ", \"reason\": \"" << ReasonCode(suggestion.reason) << "\", \"entry\": ";
        // A mod-file suggestion has "entry" null and no "list_key" at all, so a reader must not
        // expect that member.
        if (suggestion.entry == 0)
            out << "null";
        else
            out << suggestion.entry << ", \"list_key\": " << JsonString(suggestion.listKey);
        out << ", \"value\": " << JsonString(suggestion.value)
            << ", \"line\": " << JsonString(suggestion.Line()) << "}";
        first = false;
    }
    out << (first ? "],\n" : "\n  ],\n") << "  \"status\": " << explanation.Status() << "\n}\n";
}
