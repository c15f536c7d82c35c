/*
 * Turns a decoded redirect list into findings, sentences that say what the module will ignore,
 * misread or fail to match and how to mend it. CheckList runs a Checker once: a file whose bytes
 * are misread as a whole gives a single finding, otherwise the encoding, each entry and the end of
 * the text are checked in turn and the findings sorted by entry number. File contents reach the
 * messages through ShownField, which explain.cpp uses as well.
 */
#include "list_check.h"

#include "game_path.h"
#include "utf8_text.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string CodeUnit(unsigned unit) {
    // Room for "U+", the eight digits of a 32-bit value and the final null.
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", unit);
    return text;
}

std::string Quoted(std::wstring_view field) {
    std::string quoted = "\"";
    quoted += ShownField(field);
    return quoted += '"';
}

std::string FieldName(const ListStop& stop) { return stop.inValue ? "replacement" : "key"; }

bool HasControlCharacter(std::wstring_view field) {
    for (const wchar_t c : field) {
        if (c < 0x20 || c == 0x7F) return true;
    }
    return false;
}

// The characters of `key` that the module's upper case changes, each once.
std::wstring LowerCaseLetters(std::wstring_view key, const CheckContext& context) {
    const std::wstring upper = context.upperCase(key);
    std::wstring letters;
    // Compares position by position, stopping at the shorter text in case the upper case has
    // another length. "Tracks" gives "racks".
    for (size_t i = 0; i < key.size() && i < upper.size(); ++i) {
        if (upper[i] != key[i] && letters.find(key[i]) == std::wstring::npos) letters += key[i];
    }
    return letters;
}

// Good for one Run, which moves the findings out. It keeps references to the list and the context,
// so both must outlive it.
class Checker {
  public:
    Checker(const ListFile& list, const CheckContext& context) : list_(list), context_(context) {}

    std::vector<Finding> Run() {
        // With the bytes misread, findings about single entries would be noise, so this one is
        // returned alone.
        if (list_.looks8Bit) {
            Add(0,
                "the file is 8-bit text (UTF-8 or ANSI), but the module reads UTF-16: every two bytes come "
                "out as one wrong character and no key can match. Save it as UTF-16: in Notepad, \"Save as\" "
                "with the encoding \"UTF-16 LE\" (older Notepad: \"Unicode\"), or write the list with "
                "vantor-dat build");
            return std::move(findings_);
        }
        if (list_.looksLittleEndianUnmarked) {
            Add(0, "the file has no byte-order mark, so the module reads it as big-endian UTF-16, but its "
                   "bytes are little-endian: every character comes out wrong and no key can match. Save it "
                   "as UTF-16 LE with a byte-order mark (vantor-dat build does)");
            return std::move(findings_);
        }
        // The encoding findings are added before those of the entries, though they may concern a
        // late one. The stable sort below puts them in place and keeps the order of adding within
        // an entry.
        CheckEncoding();
        for (const ListEntry& entry : list_.entries) CheckEntry(entry);
        CheckEnd();
        // In file order; what concerns the file as a whole first.
        std::stable_sort(findings_.begin(), findings_.end(),
                         [](const Finding& a, const Finding& b) { return a.entry < b.entry; });
        return std::move(findings_);
    }

  private:
    // The key to offer in place of a faulty one: "C:\GAME\l4ra.bun. " becomes "C:\GAME\L4RA.BUN".
    // Both messages that use it show the fully mended key, so a key with both faults is not half
    // corrected. Only the end of the key is trimmed, not the names inside it.
    std::wstring MendedKey(std::wstring_view key) const {
        std::wstring mended = context_.upperCase(key);
        while (!mended.empty() && (mended.back() == L' ' || mended.back() == L'.')) mended.pop_back();
        return mended;
    }

    // Entry 0 stands for the file as a whole and sorts first.
    void Add(size_t entry, std::string message) { findings_.push_back({entry, std::move(message)}); }

    // `from` is an index into the decoded text and must not exceed its size, or the unsigned
    // subtraction wraps.
    size_t IgnoredCharacters(size_t from) const { return list_.decoded.text.size() - from; }

    void CheckEncoding() {
        const DecodedRedirectList& decoded = list_.decoded;
        if (decoded.stop == RedirectListDecodeStop::UnpairedSurrogate) {
            // Decoding ended at the surrogate, so the end of the decoded text lies in the field
            // that holds it.
            const ListStop at = list_.Locate(decoded.text.size());
            // Includes the surrogate itself: 100 units in the file with 60 decoded make 40 lost.
            const size_t lostUnits = decoded.unitCount - decoded.text.size();
            Add(at.entry, "the " + FieldName(at) + " holds an unpaired UTF-16 surrogate (" +
                              CodeUnit(decoded.unpairedUnit) +
                              "), a decoding error that ends the list: the module reads the " +
                              FieldName(at) + " only up to it and ignores the " + std::to_string(lostUnits) +
                              " characters from there to the end of the file");
        } else if (decoded.stop == RedirectListDecodeStop::OddFinalByte) {
            // Inside a field the entry is named; after a final '|' the byte concerns no entry.
            const ListStop at = list_.Locate(decoded.text.size());
            Add(at.length != 0 ? at.entry : 0,
                "the file ends in a stray byte (its length, " + std::to_string(list_.byteCount) +
                    " bytes, is odd), a decoding error: the module ignores that byte");
        }
    }

    void CheckEntry(const ListEntry& entry) {
        // The module does not use this entry, so its key and replacement are not examined further.
        if (!entry.Wins()) {
            Add(entry.number, "the key " + Quoted(entry.key) + " names the same file as entry " +
                                  std::to_string(entry.winner) + ", which wins: this entry is ignored");
            return;
        }
        const std::wstring& key = entry.key;
        // The first two tests exclude the rest: details about dots or folders would mean little
        // for a key that is no plain absolute path. An empty key fails the second test, so
        // `key.back()` below has a character to read.
        if (HasControlCharacter(key)) {
            Add(entry.number,
                "the key " + Quoted(key) +
                    " holds a line end or another control character, so it never matches; fields "
                    "are separated by | alone, with no line breaks between entries");
        } else if (!IsGameAbsolutePath(key)) {
            Add(entry.number,
                "the key " + Quoted(key) +
                    " is not an absolute path (such as C:\\GAME\\TRACKS\\L4RA.BUN), so it never matches");
        } else {
            if (key.back() == L' ' || key.back() == L'.')
                Add(entry.number, "the key " + Quoted(key) + " ends in " +
                                      (key.back() == L' ' ? "a space" : "a dot") +
                                      ", which the system strips from the names the game opens, so it never "
                                      "matches; the key that matches: " +
                                      ShownField(MendedKey(key)));
            if (HasDotPart(key))
                Add(entry.number,
                    "the key " + Quoted(key) +
                        " has a \".\" or \"..\" part, so it never matches: the game's opens are "
                        "looked up after those are resolved");
            // IsInsideFolder compares exactly, so the folder is raised to the upper case that a
            // matching key has.
            if (context_.gameFolder && !IsInsideFolder(key, context_.upperCase(*context_.gameFolder)))
                Add(entry.number,
                    "the key " + Quoted(key) + " is outside the game folder " + Quoted(*context_.gameFolder));
        }
        // Stands outside the chain above, so lower case is reported for every kind of key.
        const std::wstring lower = LowerCaseLetters(key, context_);
        if (!lower.empty())
            Add(entry.number,
                "the key " + Quoted(key) + " has lower-case letters (" + ShownField(lower) +
                    "), so it never matches: the game's opens are looked up in upper case; the key that "
                    "matches: " +
                    ShownField(MendedKey(key)));
        // Reached whatever is wrong with the key, so one run shows the faults of both fields.
        CheckReplacement(entry);
    }

    // Adds at most one finding. The text is judged first, and each early return keeps an unusable
    // value from being looked up as a file.
    void CheckReplacement(const ListEntry& entry) {
        const std::wstring& value = entry.value;
        if (value.empty()) {
            Add(entry.number, "the replacement is empty: the game's open of this file fails");
            return;
        }
        if (HasControlCharacter(value)) {
            // Tells a swallowed next line from a stray line end. In "A.BUN\r\nC:\GAME\B.BUN" the
            // line end is at 5 and text resumes at 7, so a | is missing; in "A.BUN\r\n" nothing
            // follows and the general message applies. Without a line end both positions are npos.
            const size_t lineEnd = value.find_first_of(L"\r\n");
            const size_t next =
                lineEnd == std::wstring::npos ? lineEnd : value.find_first_not_of(L"\r\n", lineEnd);
            if (next != std::wstring::npos) {
                Add(entry.number,
                    "the replacement " + Quoted(value) +
                        " runs over a line end into the next line: the entries look written one per "
                        "line without a | after each replacement. Fields are separated by | alone, "
                        "so end every replacement with |");
            } else {
                Add(entry.number,
                    "the replacement " + Quoted(value) +
                        " holds a line end or another control character, so the game's open of it "
                        "fails; fields are separated by | alone, with no line breaks");
            }
            return;
        }
        // The path to look up; the messages keep showing the value as written. With the game in
        // "C:\GAME", "MODS\A.BUN" is looked up as "C:\GAME\MODS\A.BUN". Values like "\A.BUN" or
        // "C:A.BUN" depend on a current drive or folder, so they are left unchecked.
        std::wstring path = value;
        if (!IsGameAbsolutePath(value)) {
            // Relative replacements are opened against the game's current folder, its own.
            if (!context_.gameFolder || value.front() == L'\\' || value.front() == L'/' ||
                (value.size() >= 2 && value[1] == L':'))
                return;
            path = JoinGamePath(*context_.gameFolder, value);
        }
        switch (context_.replacement(path)) {
        case ReplacementState::Missing:
            Add(entry.number, "the replacement file " + Quoted(value) + " does not exist");
            break;
        case ReplacementState::Folder:
            Add(entry.number, "the replacement " + Quoted(value) + " is a folder, not a file");
            break;
        case ReplacementState::Unreadable:
            Add(entry.number, "the replacement file " + Quoted(value) +
                                  " cannot be read: this user may not open it, or a folder on its way");
            break;
        case ReplacementState::NoSuchDrive:
            // The drive is taken from `path`, because a relative value has none of its own and
            // gets it from the game folder.
            Add(entry.number,
                "the replacement " + Quoted(value) + " is on drive " + ShownField(path.substr(0, 2)) +
                    ", which " + context_.driveOwner +
                    " does not have: it could not be checked, and the game cannot open it there");
            break;
        case ReplacementState::Present:
        case ReplacementState::NotChecked:
            break;
        }
    }

    void CheckEnd() {
        // Reports one of the two at most, the overlong field first, since reading stops there.
        if (const auto& stop = list_.tooLongField) {
            // Counts from the end of the field: one that starts at 1000 and is 300 long, in a text
            // of 2000, leaves 700 ignored.
            Add(stop->entry, "the " + FieldName(*stop) + " is " + std::to_string(stop->length) +
                                 " characters long, over the limit of 258: the module stops reading there "
                                 "and ignores this entry and the " +
                                 std::to_string(IgnoredCharacters(stop->start + stop->length)) +
                                 " characters after it");
        } else if (const auto& key = list_.unpairedKey) {
            const std::wstring_view text =
                std::wstring_view(list_.decoded.text).substr(key->start, key->length);
            Add(key->entry,
                "the key " + Quoted(text) + " has no replacement after it: the module ignores it");
        }
    }

    const ListFile& list_;
    const CheckContext& context_;
    // Filled by Add and handed to the caller by Run.
    std::vector<Finding> findings_;
};

} // namespace

// Makes control characters visible, so a field stays on one line of output: an A and a B with a
// line feed between them become "A<U+000A>B". The text between control characters is converted in
// whole runs, which keeps surrogate pairs together.
std::string ShownField(std::wstring_view field) {
    std::string shown;
    size_t from = 0;
    // Goes one step past the last character so that the final run is written by the same code as
    // the others.
    for (size_t i = 0; i <= field.size(); ++i) {
        if (i < field.size() && field[i] >= 0x20 && field[i] != 0x7F) continue;
        shown += Utf8FromUtf16(field.substr(from, i - from));
        if (i == field.size()) break;
        shown += '<';
        shown += CodeUnit(static_cast<unsigned>(field[i]));
        shown += '>';
        from = i + 1;
    }
    return shown;
}

std::vector<Finding> CheckList(const ListFile& list, const CheckContext& context) {
    return Checker(list, context).Run();
}
