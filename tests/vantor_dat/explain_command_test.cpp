// vantor-dat explain against handcrafted traces: each listed entry reached or never opened, each
// open that missed the entry meant for it with the line that matches, and inputs it cannot read.
#include "support/utf16_file.h"
#include "trace_file.h"
#include "utf8_text.h"
#include "vantor_dat/tool_fixture.h"

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One traced open as the module writes it.
std::string Open(std::wstring_view name, std::wstring_view key, std::wstring_view target = L"",
                 const std::string& result = "ok") {
    // Eight tab-separated columns, in the order HEADER names them. The time and thread are fixed.
    // An empty target becomes "not listed", and any other gets "-> " before it. The name and key
    // go in unescaped, so a test that wants an escape such as \x09 has to spell it out itself.
    return "16:05:01.250\t4242\t" + Utf8FromUtf16(name) + "\t" + Utf8FromUtf16(key) + "\t" +
           (target.empty() ? std::string("not listed") : "-> " + Utf8FromUtf16(target)) +
           "\tread\topen existing\t" + result + "\r\n";
}

// The line of column names has to stay first, because Earlier drops everything up to the first LF
// to get the older form.
const std::string HEADER = "# time\tthread\tname\tkey\treplacement\taccess\tdisposition\tresult\r\n"
                           "# Vantor 1.0.0 file-open trace, started 2026-12-13 16:05:00\r\n";

// The same trace as versions before the columns' line wrote it: the module's line first, the
// access and the disposition as codes.
std::string Earlier(std::string trace) {
    // Without an LF, find gives npos, and npos + 1 wraps to 0, so nothing would be erased.
    trace.erase(0, trace.find('\n') + 1);
    const std::string words = "\tread\topen existing\t";
    // Each search starts again from the front. The loop ends because the replacement text does not
    // contain the words searched for.
    for (size_t at; (at = trace.find(words)) != std::string::npos;)
        trace.replace(at, words.size(), "\t0x80000000\tOPEN_EXISTING\t");
    return trace;
}

// A test writes the list and the trace first and then calls Explain, which runs the tool on
// whatever is on disk at that moment. GameKey and ModValue both put the name under TRACKS, so one
// file name gives a key and the value that belongs to it.
class ExplainCommand : public ToolTest {
  protected:
    // The extra arguments come last, after the fixture's own --game. A --game among them is
    // therefore a second one, which InputItCannotReadIsStatusTwo uses.
    ToolRun Explain(std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments = {"explain", "--game", Argument(game)};
        for (const std::string& argument : ViewArguments()) arguments.push_back(argument);
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return RunTool(arguments);
    }

    // The list is one run of key|value|key|value| with no line breaks. The order of the entries
    // matters: explain numbers them from 1, and the tests look for those numbers.
    void WriteList(const std::vector<std::pair<std::wstring, std::wstring>>& entries) const {
        std::wstring text;
        for (const auto& [key, value] : entries) text += key + L"|" + value + L"|";
        WriteBytes(list, Utf16LittleEndianFile(text));
    }

    std::wstring GameKey(const std::string& name) const { return Key(game / "TRACKS" / name); }
    std::wstring ModValue(const std::string& name) const { return GamePath(mods / "TRACKS" / name); }

    // The base class is constructed before this member, so game can be used in its initializer.
    const fs::path trace = game / "MODS" / "Vantor-opens.log";
};

// A key written in each of the ways that miss the game's open, and the file under the mods
// folder that has no entry: explain names each, why, and the line that matches.
TEST_F(ExplainCommand, NamesEachEntryAndTheKeyThatMatchesAMissedOpen) {
    const std::wstring good = GameKey("GOOD.BUN");
    std::wstring lowerCase = GameKey("LOWER.BUN");
    // Only A to Z are changed, so the key differs from the traced one in ASCII case and in nothing
    // else.
    for (wchar_t& c : lowerCase) c = c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c;
    std::wstring otherDrive = GameKey("DRIVE.BUN");
    // Picks D, or E when the folder is already on D, so the letter differs whatever drive the test
    // runs on.
    otherDrive[0] = otherDrive[0] == L'D' ? L'E' : L'D';
    // The other of Wine's two names for a file in its prefix: Z: and the Linux path, or C:.
    const std::wstring wineTraced = GameKey("WINE.BUN");
    const std::wstring wineForm = wineTraced[0] == L'Z'
                                      ? L"C:" + wineTraced.substr(wineTraced.find(L"\\GAME\\"))
                                      : L"Z:\\HOME\\ME\\.WINE\\DRIVE_C" + wineTraced.substr(2);
    // listKey is the faulty key put in the list, while the trace gets the key made from file.
    // reason is the word expected in the JSON output, and phrase is a piece of the sentence
    // expected in the text output.
    struct Miss {
        const char* what;
        std::string file;
        std::wstring listKey;
        std::string reason;
        std::string phrase;
    };
    const Miss misses[] = {
        {"lower case", "LOWER.BUN", lowerCase, "case", "differs only in case"},
        {"drive letter", "DRIVE.BUN", otherDrive, "drive",
         "is on drive " + Utf8FromUtf16(otherDrive.substr(0, 2))},
        {"Wine's other drive", "WINE.BUN", wineForm, "wine_drive", "Wine"},
        {"relative", "REL.BUN", L"TRACKS\\REL.BUN", "relative", "is relative"},
        {"final dot", "DOT.BUN", GameKey("DOT.BUN") + L".", "trailing_space_or_dot", "a space or a dot"},
        {"final space", "SPACE.BUN", GameKey("SPACE.BUN") + L" ", "trailing_space_or_dot",
         "a space or a dot"},
        {"final separator", "SEP.BUN", GameKey("SEP.BUN") + L"\\", "separators", "separators"},
        {"another game folder", "MOVED.BUN", L"D:\\OLD\\CARBON\\TRACKS\\MOVED.BUN", "other_folder",
         "another folder"},
    };
    // These two take entry numbers 1 and 2, so the miss at index i is entry i + 3 in the checks
    // below. Another entry here would shift them all.
    std::vector<std::pair<std::wstring, std::wstring>> entries = {
        {good, ModValue("GOOD.BUN")}, {GameKey("NEVER.BUN"), ModValue("NEVER.BUN")}};
    // GOOD.BUN is opened under two spellings that share one key, and must count as one file opened
    // twice. OTHER.BUN is neither listed nor present as a mod file.
    std::string opens =
        HEADER + Open(L"TRACKS\\GOOD.BUN", good, ModValue("GOOD.BUN")) +
        Open(L"tracks/good.bun", good, ModValue("GOOD.BUN")) +
        Open(L"TRACKS\\OTHER.BUN", GameKey("OTHER.BUN"), L"", "error 2: The file is not there.");
    // Each missed file is opened twice with its right key and no target, so the report has to
    // gather the two opens into one finding that says "2 times".
    for (const Miss& miss : misses) {
        entries.push_back({miss.listKey, ModValue(miss.file)});
        const std::wstring name = L"TRACKS\\" + Utf16FromUtf8(miss.file).value();
        opens += Open(name, GameKey(miss.file)) + Open(name, GameKey(miss.file));
    }
    // No entry, but a mod file at its place, in another case.
    WriteBytes(mods / "TRACKS" / "ModOnly.bun", "modded");
    // The trace has the name in capitals, while the suggested line must carry the spelling on
    // disk, ModOnly.bun, in its value.
    opens += Open(L"TRACKS\\MODONLY.BUN", GameKey("MODONLY.BUN"));
    WriteList(entries);
    WriteBytes(trace, opens);

    const ToolRun text = Explain({"--mods", Argument(mods)});
    EXPECT_EQ(text.status, 1) << text.out << text.err;
    // With the eight misses this is 4 + 16 = 20 opens of 3 + 8 = 11 files. The four are two of
    // GOOD.BUN and one each of OTHER.BUN and MODONLY.BUN.
    EXPECT_NE(text.out.find("Trace: " + Argument(trace) + ": " + std::to_string(4 + 2 * std::size(misses)) +
                            " opens of " + std::to_string(3 + std::size(misses)) + " files"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("entry 1: " + Utf8FromUtf16(good) + " -> " + Utf8FromUtf16(ModValue("GOOD.BUN")) +
                            ", opened 2 times\n"),
              std::string::npos)
        << text.out;
    const size_t never = text.out.find("Never opened in the traced run:\n  entry 2: ");
    EXPECT_NE(never, std::string::npos) << text.out;
    // With eight misses: 1 of 10 reached, 9 never opened, 9 opens meant to be redirected. The two
    // nines are different sets: the first is the misses and NEVER.BUN, the second the misses and
    // MODONLY.BUN. The last figure counts a file once, although each miss was opened twice.
    EXPECT_NE(text.out.find("1 of " + std::to_string(2 + std::size(misses)) + " listed files reached, " +
                            std::to_string(1 + std::size(misses)) + " never opened; " +
                            std::to_string(1 + std::size(misses)) + " opens look meant to be redirected"),
              std::string::npos)
        << text.out;

    const ToolRun json = Explain({"--mods", Argument(mods), "--json"});
    EXPECT_EQ(json.status, 1);
    EXPECT_NE(json.out.find("\"state\": \"redirected\", \"opens\": 2, \"redirected\": 2"), std::string::npos)
        << json.out;
    for (size_t i = 0; i < std::size(misses); ++i) {
        const Miss& miss = misses[i];
        SCOPED_TRACE(miss.what);
        // The line that mends an entry pairs the key the game used with the value the entry
        // already has.
        const std::wstring line = GameKey(miss.file) + L"|" + ModValue(miss.file) + L"|";
        const std::string entry = "entry " + std::to_string(i + 3) + ": " + ShownField(miss.listKey);
        const size_t at = text.out.find(entry);
        ASSERT_NE(at, std::string::npos) << text.out;
        // The block runs up to the next entry. For the last one find gives npos, and substr then
        // takes the rest of the text.
        const std::string block = text.out.substr(at, text.out.find("\n  entry", at + 1) - at);
        EXPECT_NE(
            block.find("(2 times) as " + Utf8FromUtf16(GameKey(miss.file)) + ", and this key misses it: it "),
            std::string::npos)
            << block;
        EXPECT_NE(block.find(miss.phrase), std::string::npos) << block;
        EXPECT_NE(block.find("The line that redirects it:\n      " + ShownField(line)), std::string::npos)
            << block;
        EXPECT_NE(json.out.find("\"opens\": 2, \"reason\": \"" + miss.reason + "\", \"entry\": " +
                                std::to_string(i + 3) + ", \"list_key\": " + JsonString(miss.listKey) +
                                ", \"value\": " + JsonString(ModValue(miss.file)) +
                                ", \"line\": " + JsonString(line)),
                  std::string::npos)
            << json.out;
    }
    const std::wstring modLine =
        GameKey("MODONLY.BUN") + L"|" + GamePath(mods / "TRACKS" / "ModOnly.bun") + L"|";
    EXPECT_NE(text.out.find("with a file at the same place under the mods folder:\n    The game opened "
                            "\"TRACKS\\MODONLY.BUN\" (1 time)"),
              std::string::npos)
        << text.out;
    // The entry is null because no list entry is at fault here: the line is one to add, not one to
    // replace.
    EXPECT_NE(json.out.find("\"reason\": \"mod_file\", \"entry\": null, \"value\": " +
                            JsonString(GamePath(mods / "TRACKS" / "ModOnly.bun")) +
                            ", \"line\": " + JsonString(modLine)),
              std::string::npos)
        << json.out;
    // An unlisted open with no mod file at its place is no miss.
    EXPECT_EQ(json.out.find(JsonString(GameKey("OTHER.BUN"))), std::string::npos) << json.out;
}

TEST_F(ExplainCommand, EveryListedFileReachedIsStatusZero) {
    const std::wstring key = GameKey("L4RA.BUN");
    const std::wstring value = ModValue("L4RA.BUN");
    WriteList({{key, value}});
    // L2RA.BUN is opened but not listed, and that must not keep the status from being 0.
    WriteBytes(trace, HEADER + Open(L"TRACKS\\L4RA.BUN", key, value) +
                          Open(L"TRACKS\\L2RA.BUN", GameKey("L2RA.BUN")));
    const ToolRun run = Explain();
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("1 of 1 listed files reached\n"), std::string::npos) << run.out;
    EXPECT_NE(Explain({"--json"}).out.find("\"status\": 0\n}"), std::string::npos);

    // The list changed after the traced run: the entry was opened, but not redirected then.
    WriteBytes(trace, HEADER + Open(L"TRACKS\\L4RA.BUN", key));
    // The list holds exactly the key that was traced, yet the trace says "not listed". No fault in
    // the key can explain that, and the status is 1 although the file was opened.
    const ToolRun changed = Explain();
    EXPECT_EQ(changed.status, 1);
    EXPECT_NE(changed.out.find("Opened by the game but not redirected:\n  entry 1: "), std::string::npos)
        << changed.out;
    EXPECT_NE(changed.out.find("the list changed after the traced run"), std::string::npos) << changed.out;
}

// The trace as the module writes it: comments, escaped control bytes, a stopped or cut trace,
// and lines that are no opens.
TEST(OpenTraceReader, ReadsTheModulesLines) {
    const std::string bytes = HEADER + Open(L"a\\x41\\x09b\\x1f", L"C:\\A\\X41\\x09B", L"D:\\R") +
                              "garbage line\r\n" + Open(L"c", L"C:\\C", L"", "error 5: Access is denied.") +
                              "16:05:01.250\t1\tn\tC:\\N\tmaybe\t0x0\t3\tok\r\n" +
                              "# trace stopped: 10 MiB reached\r\n" + "16:05:02.000\t1\tcut";
    const OpenTrace trace = ReadOpenTrace(bytes);
    EXPECT_TRUE(trace.hasHeader);
    EXPECT_TRUE(trace.stopped);
    EXPECT_TRUE(trace.cutLastLine);
    EXPECT_EQ(trace.unreadableLines, 2u);
    EXPECT_EQ(trace.firstUnreadableLine, 4u);
    ASSERT_EQ(trace.opens.size(), 2u);
    // Only \x09 is decoded. \x41 names a printable character and \x1f has a lower-case digit, so
    // both stay as the path text they could be.
    EXPECT_EQ(trace.opens[0].name, L"a\\x41\tb\\x1f");
    EXPECT_EQ(trace.opens[0].key, L"C:\\A\\X41\tB");
    EXPECT_TRUE(trace.opens[0].redirected);
    EXPECT_EQ(trace.opens[0].target, L"D:\\R");
    EXPECT_TRUE(trace.opens[0].ok);
    EXPECT_FALSE(trace.opens[1].ok);
    EXPECT_EQ(trace.opens[1].error, 5u);
    EXPECT_EQ(trace.opens[1].errorText, "Access is denied.");
    EXPECT_EQ(trace.opens[1].line, 5u);

    bool ok = true;
    // \x1B becomes the control character, while \x4 has one digit too few and stays as it is.
    EXPECT_EQ(DecodeTraceField("C:\\XBOX\\x41\\x1B\\x4", ok), L"C:\\XBOX\\x41\x1B\\x4");
    EXPECT_TRUE(ok);
    DecodeTraceField("bad \xFF", ok);
    EXPECT_FALSE(ok);
}

// A modder may keep a trace of an earlier version: it reads as the same trace written today.
TEST_F(ExplainCommand, ReadsTracesOfEarlierVersionsAlike) {
    const std::wstring key = GameKey("L4RA.BUN");
    WriteList({{key, ModValue("L4RA.BUN")}, {GameKey("L6RA.BUN"), ModValue("L6RA.BUN")}});
    const std::string today = HEADER + Open(L"TRACKS\\L4RA.BUN", key, ModValue("L4RA.BUN")) +
                              Open(L"tracks\\l6ra.bun", GameKey("L6RA.BUN")) +
                              Open(L"TRACKS\\L2RA.BUN", GameKey("L2RA.BUN"), L"", "error 2: Not there.");
    const std::string earlier = Earlier(today);
    // If Earlier changed nothing, the comparisons below would pass without testing anything.
    ASSERT_NE(earlier, today);
    for (const std::string* bytes : {&today, &earlier}) {
        const OpenTrace read = ReadOpenTrace(*bytes);
        EXPECT_TRUE(read.hasHeader);
        EXPECT_EQ(read.unreadableLines, 0u);
        ASSERT_EQ(read.opens.size(), 3u);
        EXPECT_TRUE(read.opens[0].redirected);
        EXPECT_FALSE(read.opens[2].ok);
        EXPECT_EQ(read.opens[2].error, 2u);
    }
    WriteBytes(trace, today);
    const ToolRun text = Explain();
    const ToolRun json = Explain({"--json"});
    EXPECT_EQ(text.status, 1) << text.out;
    EXPECT_NE(text.out.find("3 opens of 3 files"), std::string::npos) << text.out;
    // The older trace goes to the same path because the report names the trace file, and the two
    // outputs are compared whole.
    WriteBytes(trace, earlier);
    EXPECT_EQ(Explain().out, text.out);
    EXPECT_EQ(Explain({"--json"}).out, json.out);
}

TEST_F(ExplainCommand, InputItCannotReadIsStatusTwo) {
    // The list is a good one, so each case fails for its own reason only.
    WriteList({{GameKey("L4RA.BUN"), ModValue("L4RA.BUN")}});
    // A trace of nullopt means that no trace file exists, which is not the same as an empty one.
    struct Unusable {
        const char* what;
        std::optional<std::string> trace;
        std::vector<std::string> extra;
        std::string message;
    };
    const Unusable cases[] = {
        {"no trace", std::nullopt, {}, "put TraceFileOpens = 1 into the [DEBUG] section"},
        {"not a trace", "Some other log\r\nline two\r\n", {}, "is not a trace of the game's file opens"},
        {"no list", HEADER, {"--list", Argument(game / "MODS" / "absent.dat")}, "absent.dat does not exist"},
        {"no game folder", HEADER, {"--game", Argument(root / "absent")}, "--game is given twice"},
    };
    for (const Unusable& unusable : cases) {
        SCOPED_TRACE(unusable.what);
        // Clears the trace of the case before. In the first case there is none, and remove then
        // just returns false.
        fs::remove(trace);
        if (unusable.trace) WriteBytes(trace, *unusable.trace);
        const ToolRun run = Explain(unusable.extra);
        EXPECT_EQ(run.status, 2) << run.out;
        EXPECT_NE(run.err.find(unusable.message), std::string::npos) << run.err;
    }
    // Explain would pass the fixture's --game as well, so the folder that does not exist needs a
    // direct run with a single --game.
    const ToolRun noGame = RunTool({"explain", "--game", Argument(root / "absent")});
    EXPECT_EQ(noGame.status, 2);
    EXPECT_NE(noGame.err.find("does not exist"), std::string::npos) << noGame.err;

    // An empty trace reads: nothing was opened.
    WriteBytes(trace, HEADER);
    // The status is 1 and not 2: the trace could be read, but the listed file was never opened.
    const ToolRun empty = Explain();
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.out.find("0 opens of 0 files"), std::string::npos) << empty.out;
}

// The module finds its MODS folder whatever the case of its name, as Wine does; so does explain.
TEST_F(ExplainCommand, FindsTheModsFolderInAnyCase) {
    // Where file names are case-sensitive, MODS and mods could exist side by side, so the first
    // has to go for the test to mean anything.
    fs::remove_all(game / "MODS");
    const std::wstring key = GameKey("L4RA.BUN");
    WriteBytes(game / "mods" / "vantor.dat", Utf16LittleEndianFile(key + L"|" + ModValue("L4RA.BUN") + L"|"));
    // Written by path, since the fixture's trace member points into MODS in capitals.
    WriteBytes(game / "mods" / "Vantor-opens.log",
               HEADER + Open(L"TRACKS\\L4RA.BUN", key, ModValue("L4RA.BUN")));
    const ToolRun run = Explain();
    EXPECT_EQ(run.status, 0) << run.out << run.err;
}

} // namespace
