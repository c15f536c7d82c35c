// vantor-dat check against lists with each kind of problem: the entry named, the exit status.
#include "game_path.h"
#include "support/utf16_file.h"
#include "utf8_text.h"
#include "vantor_dat/tool_fixture.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Writes the high byte of each unit first and adds no mark, which is the form the module assumes
// for a file without one. The letter A, 0x41, becomes the bytes 00 41. The masks keep the low 16
// bits where wchar_t is wider.
std::string BigEndian(std::wstring_view text) {
    std::string bytes;
    for (const wchar_t unit : text) {
        bytes += static_cast<char>((unit >> 8) & 0xFF);
        bytes += static_cast<char>(unit & 0xFF);
    }
    return bytes;
}

struct BrokenList {
    const char* what;
    std::string bytes;
    // One pattern per problem line, "*" standing for any text; no other problem may show.
    std::vector<std::string> findings;
};

// Cuts the pattern at its stars and looks for the parts one after the other. For "entry 1: the key
// * ends" the first part must open the line, and the second may stand anywhere behind it.
bool Matches(std::string_view line, std::string_view pattern) {
    size_t at = 0;
    // The bound includes the pattern's size, so the empty part after a final star gets its turn.
    // After the last part start is one past the size, which ends the loop.
    for (size_t start = 0; start <= pattern.size();) {
        // Without a further star find gives npos, and min turns that into the pattern's end, so
        // the rest is one part.
        const size_t star = std::min(pattern.find('*', start), pattern.size());
        const std::string_view part = pattern.substr(start, star - start);
        const size_t found = line.find(part, at);
        // The first part is tied to the start of the line, so a report for entry 12 cannot pass
        // for entry 2.
        if (found == std::string_view::npos || (start == 0 && found != 0)) return false;
        // Searching goes on behind the part just found, so parts can neither overlap nor match out
        // of order.
        at = found + part.size();
        start = star + 1;
    }
    return true;
}

class CheckCommand : public ToolTest {
  protected:
    // Puts the bytes in place of the fixture's list and runs check with the game folder given,
    // which the test for keys outside that folder relies on.
    ToolRun Check(const std::string& bytes) {
        WriteBytes(list, bytes);
        std::vector<std::string> arguments = {"check", Argument(list), "--game", Argument(game)};
        for (const std::string& argument : ViewArguments()) arguments.push_back(argument);
        return RunTool(arguments);
    }

    // The report's problem lines, without the list's name and the summary.
    static std::vector<std::string> ProblemLines(const std::string& out, const std::string& name) {
        std::vector<std::string> lines;
        for (size_t start = 0; start < out.size();) {
            // The last line may lack a line end: substr then takes the rest, and start moves to
            // the end to stop the loop.
            const size_t end = out.find('\n', start);
            std::string line = out.substr(start, end - start);
            start = end == std::string::npos ? out.size() : end + 1;
            if (line.rfind(name + ": ", 0) == 0) line.erase(0, name.size() + 2);
            // The summary and the Wine prefix line are known by these texts. A problem message
            // that used the same words would be dropped as well, and the count of findings would
            // no longer fit.
            if (line.find(" used by the module, ") == std::string::npos &&
                line.rfind("Wine prefix: ", 0) != 0)
                lines.push_back(line);
        }
        return lines;
    }

    // Members are initialized in the order they are declared, after the base class. These can
    // therefore use game and mods, and entry has to stay below key and value.
    const std::wstring key = Key(game / "TRACKS" / "L4RA.BUN");
    const std::wstring value = GamePath(mods / "TRACKS" / "L4RA.BUN");
    const std::wstring entry = key + L"|" + value + L"|";
};

// Each row writes one list and names the problem lines it must produce, in order. A row without
// findings must give status 0 and one with findings status 1, so a surplus line fails as surely as
// a missing one.
TEST_F(CheckCommand, ReportsEachProblemWithItsEntry) {
    std::wstring lowerKey = key;
    // The fifth character from the end is the A before ".BUN".
    lowerKey[lowerKey.size() - 5] = L'a'; // ...\L4Ra.BUN
    std::wstring slashedKey = key;
    std::replace(slashedKey.begin(), slashedKey.end(), L'\\', L'/');
    const std::wstring otherKey = Key(game / "TRACKS" / "L2RA.BUN");
    const std::wstring missing = GamePath(mods / "TRACKS" / "MISSING.BUN");
    const std::wstring outside = Key(root / "Elsewhere" / "A.BUN");
    // Filled up to 259 characters, one over the limit. The count in the expected message is 1 +
    // entry.size(): the | that closes the long field and the whole entry behind it.
    const std::wstring longValue = value + std::wstring(259 - value.size(), L'X');
    // The part before the unpaired surrogate. What the module ignores from there on is the
    // surrogate, the rest of the value, the closing | and one more entry, which gives value.size()
    // - 5 + 2 + entry.size(). The five characters left are a path of their own that does not
    // exist, hence the second finding.
    const std::wstring cutValue = value.substr(0, 5);
    // One slip can give several findings. With a line end in place of the closing |, the first
    // replacement runs on to the next |, taking in the second key. The second replacement then
    // stands where a key is expected and has none after it.
    const BrokenList cases[] = {
        {"clean, little-endian with mark", Utf16LittleEndianFile(entry), {}},
        {"clean, big-endian without mark", BigEndian(entry), {}},
        {"lower-case letter",
         Utf16LittleEndianFile(entry + lowerKey + L"|" + value + L"|"),
         {"entry 2: the key * has lower-case letters (a), so it never matches*; the key that matches: " +
          ShownField(key)}},
        {"key ending in a dot",
         Utf16LittleEndianFile(key + L".|" + value + L"|"),
         {"entry 1: the key * ends in a dot, which the system strips from the names the game opens, so it "
          "never "
          "matches; the key that matches: " +
          ShownField(key)}},
        {"key ending in a space",
         Utf16LittleEndianFile(key + L" |" + value + L"|"),
         {"entry 1: the key * ends in a space, *; the key that matches: " + ShownField(key)}},
        {"line end inside a replacement",
         Utf16LittleEndianFile(key + L"|" + value + L"\r\n|"),
         {"entry 1: the replacement \"" + ShownField(value) + "<U+000D><U+000A>\" holds a line end*"}},
        {"one entry per line without a final |",
         Utf16LittleEndianFile(key + L"|" + value + L"\r\n" + otherKey + L"|" + value + L"\r\n"),
         {"entry 1: the replacement * runs over a line end into the next line: the entries look written one "
          "per "
          "line without a | after each replacement*",
          "entry 2: the key \"" + ShownField(value) + "<U+000D><U+000A>\" has no replacement after it*"}},
        {"8-bit text (UTF-8)",
         Utf8FromUtf16(entry),
         {"the file is 8-bit text (UTF-8 or ANSI), but the module reads UTF-16*Save it as UTF-16*"}},
        {"8-bit text (ANSI)",
         "C:\\GAMES\\CARBON\\TRACKS\\CAF\xC9.BUN|D:\\Mods\\caf\xE9.bun|",
         {"the file is 8-bit text (UTF-8 or ANSI)*"}},
        {"relative key",
         Utf16LittleEndianFile(L"TRACKS\\L2RA.BUN|" + value + L"|"),
         {"entry 1: the key \"TRACKS\\L2RA.BUN\" is not an absolute path*"}},
        {"line ends between entries",
         Utf16LittleEndianFile(entry + L"\r\n" + otherKey + L"|" + value + L"|"),
         {"entry 2: the key \"<U+000D><U+000A>" + ShownField(otherKey) + "\" holds a line end*"}},
        {"dot folder",
         Utf16LittleEndianFile(JoinGamePath(Key(game), L"MODS\\..\\TRACKS\\L2RA.BUN") + L"|" + value + L"|"),
         {"entry 1: the key * has a \".\" or \"..\" part*"}},
        {"missing replacement",
         Utf16LittleEndianFile(entry + otherKey + L"|" + missing + L"|"),
         {"entry 2: the replacement file \"" + ShownField(missing) + "\" does not exist"}},
        {"replacement is a folder",
         Utf16LittleEndianFile(otherKey + L"|" + GamePath(mods) + L"|"),
         {"entry 1: the replacement * is a folder, not a file"}},
        {"empty replacement",
         Utf16LittleEndianFile(entry + otherKey + L"||"),
         {"entry 2: the replacement is empty*"}},
        {"key outside the game folder",
         Utf16LittleEndianFile(outside + L"|" + value + L"|"),
         {"entry 1: the key * is outside the game folder \"" + ShownField(GamePath(game)) + "\""}},
        {"duplicates in path order",
         Utf16LittleEndianFile(entry + entry + slashedKey + L"|" + missing + L"|"),
         {"entry 2: the key * names the same file as entry 1, which wins: this entry is ignored",
          "entry 3: the key \"" + ShownField(slashedKey) + "\" names the same file as entry 1*"}},
        {"field over 258 characters",
         Utf16LittleEndianFile(entry + otherKey + L"|" + longValue + L"|" + entry),
         {"entry 2: the replacement is 259 characters long, over the limit of 258: * ignores this entry and "
          "the " +
          std::to_string(1 + entry.size()) + " characters after it"}},
        {"unpaired surrogate",
         Utf16LittleEndianFile(entry + otherKey + L"|" + cutValue + L"\xD800" + value.substr(5) + L"|" +
                               entry),
         {"entry 2: the replacement holds an unpaired UTF-16 surrogate (U+D800)* only up to it and ignores "
          "the " +
              std::to_string(value.size() - 5 + 2 + entry.size()) + " characters from there*",
          "entry 2: the replacement file \"" + ShownField(cutValue) + "\" does not exist"}},
        {"odd final byte",
         Utf16LittleEndianFile(entry) + "x",
         {"the file ends in a stray byte (its length, " + std::to_string(2 + 2 * entry.size() + 1) +
          " bytes, is odd)*"}},
        {"key without replacement",
         Utf16LittleEndianFile(entry + otherKey + L"|"),
         {"entry 2: the key * has no replacement after it: the module ignores it"}},
        {"little-endian without mark",
         Utf16LittleEndianFile(entry).substr(2),
         {"the file has no byte-order mark, so the module reads it as big-endian*"}},
    };
    for (const BrokenList& broken : cases) {
        SCOPED_TRACE(broken.what);
        const ToolRun run = Check(broken.bytes);
        EXPECT_EQ(run.status, broken.findings.empty() ? 0 : 1) << run.out << run.err;
        const std::vector<std::string> lines = ProblemLines(run.out, Argument(list));
        // Stops at a wrong count, since the loop below uses one index for both lists.
        ASSERT_EQ(lines.size(), broken.findings.size()) << run.out;
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(Matches(lines[i], broken.findings[i]))
                << lines[i] << "\nexpected: " << broken.findings[i];
    }
}

TEST_F(CheckCommand, SummaryCountsTheEntriesTheModuleUses) {
    // The same entry twice: the first is used, and the second is both left out of that count and
    // reported, which gives 1 entry and 1 problem.
    const ToolRun clean = Check(Utf16LittleEndianFile(entry + entry));
    EXPECT_NE(clean.out.find("Vantor.dat: 1 entry used by the module, 1 problem\n"), std::string::npos)
        << clean.out;
    // A list without entries is no problem: the report says so in a line of its own, but the count
    // stays at none and the status at 0.
    const ToolRun empty = Check(Utf16LittleEndianFile(L""));
    EXPECT_EQ(empty.status, 0);
    EXPECT_NE(empty.out.find("Vantor.dat: the list is empty: the module redirects nothing\n"),
              std::string::npos)
        << empty.out;
    EXPECT_NE(empty.out.find("Vantor.dat: 0 entries used by the module, no problems\n"), std::string::npos)
        << empty.out;
}

TEST_F(CheckCommand, AListThatCannotBeReadIsStatusTwo) {
    // A path that does not exist and one that is a folder. Status 2 says that no list could be
    // read, as against 1 for a list that was read and has problems.
    for (const std::filesystem::path& path : {game / "MODS" / "absent.dat", game / "TRACKS"}) {
        std::vector<std::string> arguments = {"check", Argument(path)};
        const ToolRun run = RunTool(arguments);
        EXPECT_EQ(run.status, 2) << run.out;
        EXPECT_NE(run.err.find(Argument(path)), std::string::npos) << run.err;
    }
}

} // namespace
