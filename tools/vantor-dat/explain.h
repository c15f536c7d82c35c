#pragma once

#include "list_file.h"
#include "trace_file.h"

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a traced run of the game says about a redirect list: which entries the game's opens
// reached, which it never opened, and which opens missed an entry that was meant for them.

struct ExplainContext {
    // The module's upper case.
    std::function<std::wstring(std::wstring_view)> upperCase;
    // The game folder as the game sees it, when known.
    std::optional<std::wstring> gameFolder;
    // The mod file for a path relative to the game folder (game syntax): the replacement to list
    // for it. Empty function or no result: none.
    std::function<std::optional<std::wstring>(std::wstring_view relative)> modFile;
};

enum class EntryState { Redirected, NotRedirected, NeverOpened };

// Why a traced open looks meant for a list entry (or a mod file) that it did not reach.
enum class MissReason {
    Case,
    Separators,
    TrailingSpaceOrDot,
    Drive,
    WineDrive,
    Relative,
    OtherFolder,
    ModFile
};

struct ExplainedEntry {
    const ListEntry* entry = nullptr;
    EntryState state = EntryState::NeverOpened;
    size_t opens = 0;
    size_t redirected = 0;
    std::wstring tracedTarget; // what the run redirected to, when not the value listed now
};

struct Suggestion {
    std::wstring name; // as the game passed it (the first time)
    std::wstring key;  // the module's lookup key: the key the line needs
    size_t opens = 0;
    MissReason reason = MissReason::Case;
    size_t entry = 0; // the list entry meant, 0 for a mod file
    std::wstring listKey;
    std::wstring value;

    std::wstring Line() const { return key + L"|" + value + L"|"; }
};

struct Explanation {
    std::vector<ExplainedEntry> entries; // the entries the module uses, in file order
    std::vector<Suggestion> suggestions;
    size_t opens = 0; // traced opens with a key
    size_t files = 0; // distinct keys among them
    size_t inGameFolder = 0;
    size_t Count(EntryState state) const;
    // 0 when every listed file was reached and no open missed, else 1.
    int Status() const;
};

Explanation Explain(const ListFile& list, const OpenTrace& trace, const ExplainContext& context);

// The module's lookup key of a path written loosely: upper case, one '\' for any run of
// separators, no trailing separator, no trailing spaces or dots in a name (the system strips them).
std::wstring LoosePath(std::wstring_view path,
                       const std::function<std::wstring(std::wstring_view)>& upperCase);

struct ExplainSources {
    std::string trace;
    std::string list;
    std::string winePrefix; // shown when not empty
};

void WriteExplanation(std::ostream& out, const Explanation& explanation, const OpenTrace& trace,
                      const ListFile& list, const ExplainContext& context, const ExplainSources& sources);
void WriteExplanationJson(std::ostream& out, const Explanation& explanation, const OpenTrace& trace,
                          const ExplainSources& sources);
