// Redirection through the real module in a Wine process: a host in a temporary game folder
// loads Vantor.dll, opens files through its own CreateFileW and unloads the module.
#include "support/child_process.h"
#include "support/temp_folder.h"
#include "support/utf16_file.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const std::filesystem::path moduleFile = FromHostPath(VANTOR_DLL);
const std::filesystem::path hostFile = FromHostPath(REDIRECT_HOST_EXE);

std::wstring Upper(std::wstring text) {
    CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

class RedirectModuleTest : public testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::copy_file(moduleFile, game / L"Vantor.dll");
        std::filesystem::copy_file(hostFile, game / L"game.exe");
        // The track file makes the folder look like a game edition; without an adapter the
        // module keeps file redirection and shows no version-check box.
        WriteBytes(game / L"MODS" / L"Vantor.ini", "[MAIN]\r\nEnabled = 0\r\n");
        WriteBytes(game / L"TRACKS" / L"L4RA.BUN", "own track");
        WriteBytes(game / L"TRACKS" / L"OTHER.BUN", "other track");
        WriteBytes(game / L"Bundles" / L"new.bun", "modded track");
    }

    void WriteList(const std::wstring& text) {
        WriteBytes(game / L"MODS" / L"Vantor.dat", Utf16LittleEndianFile(text));
    }

    // Runs the host in the game folder (its current folder) and returns what it printed.
    std::string RunGame(const std::vector<std::wstring>& arguments) {
        std::wstring commandLine = L"\"" + (game / L"game.exe").wstring() + L"\"";
        for (const std::wstring& argument : arguments) commandLine += L" \"" + argument + L"\"";

        // No console for the host: the module releases it at attach anyway, and the output goes
        // through the pipe. A host that hangs is ended (generously late: an emulated test machine
        // under load takes minutes for the threads case), and what it printed shows how far it came.
        ChildRun run = RunChild(commandLine, game.path(), DETACHED_PROCESS, 600000);
        std::string& output = run.output;
        EXPECT_TRUE(run.started) << output;
        EXPECT_TRUE(run.ended) << "the host did not end; it printed:\n" << output;
        std::erase(output, '\r'); // the host's stdout is in text mode
        EXPECT_EQ(run.exitCode, 0u) << output;
        return output;
    }

    // What the host reads for the track while the module is loaded.
    std::string TrackRead() {
        const std::string output = RunGame({L"open", L"TRACKS\\L4RA.BUN"});
        const size_t start = output.find("\nTRACKS\\L4RA.BUN: ");
        if (start == std::string::npos) return output;
        const size_t content = output.find(": ", start) + 2;
        return output.substr(content, output.find('\n', content) - content);
    }

    std::wstring TrackKey() const { return Upper((game / L"TRACKS" / L"L4RA.BUN").wstring()); }
    std::wstring Modded() const { return (game / L"Bundles" / L"new.bun").wstring(); }

    TempFolder game;
};

TEST_F(RedirectModuleTest, ListedFileIsServedFromItsReplacementUntilUnload) {
    WriteList(TrackKey() + L"|" + Modded() + L"|");
    const std::string output =
        RunGame({L"open", L"TRACKS\\L4RA.BUN", L"TRACKS/L4RA.BUN", L"TRACKS\\\\L4RA.BUN", L"tracks\\l4ra.bun",
                 L".//TRACKS\\.\\L4RA.BUN", L"TRACKS\\OTHER.BUN"});
    EXPECT_EQ(output, "loaded 1\nhooked 1\n"
                      "TRACKS\\L4RA.BUN: modded track\n"
                      "TRACKS/L4RA.BUN: modded track\n"
                      "TRACKS\\\\L4RA.BUN: modded track\n"
                      "tracks\\l4ra.bun: modded track\n"
                      ".//TRACKS\\.\\L4RA.BUN: modded track\n"
                      "TRACKS\\OTHER.BUN: other track\n"
                      "unloaded 1\nrestored 1\n"
                      "after TRACKS\\L4RA.BUN: own track\n"
                      "after TRACKS/L4RA.BUN: own track\n"
                      "after TRACKS\\\\L4RA.BUN: own track\n"
                      "after tracks\\l4ra.bun: own track\n"
                      "after .//TRACKS\\.\\L4RA.BUN: own track\n"
                      "after TRACKS\\OTHER.BUN: other track\n");
}

TEST_F(RedirectModuleTest, WithoutAnEntryEveryFileIsItsOwn) {
    EXPECT_EQ(TrackRead(), "own track"); // no "Vantor.dat"
    WriteList(L"");
    EXPECT_EQ(TrackRead(), "own track");
    WriteList(Upper((game / L"TRACKS" / L"OTHER.BUN").wstring()) + L"|" + Modded() + L"|");
    EXPECT_EQ(TrackRead(), "own track");
}

TEST_F(RedirectModuleTest, KeysMatchInPathOrderAndOnlyInUpperCase) {
    std::wstring lowerLetter = TrackKey();
    lowerLetter[lowerLetter.size() - 5] = L'a'; // ...\L4Ra.BUN
    WriteList(lowerLetter + L"|" + Modded() + L"|");
    EXPECT_EQ(TrackRead(), "own track");

    std::wstring slashes = TrackKey();
    for (wchar_t& c : slashes) c = c == L'\\' ? L'/' : c;
    const size_t tracks = slashes.rfind(L"/TRACKS/");
    slashes.replace(tracks, 8, L"//TRACKS//");
    WriteList(slashes + L"|" + Modded() + L"|");
    EXPECT_EQ(TrackRead(), "modded track");
}

TEST_F(RedirectModuleTest, TheFirstPairOfAKeyWinsAndValuesAreUsedAsStored) {
    // A relative value is resolved against the current folder when the file is opened.
    WriteList(TrackKey() + L"|Bundles\\new.bun|" + TrackKey() + L"|" +
              (game / L"TRACKS" / L"OTHER.BUN").wstring() + L"|");
    EXPECT_EQ(TrackRead(), "modded track");
}

TEST_F(RedirectModuleTest, ManyThreadsOpenThroughTheHookAtOnce) {
    WriteList(TrackKey() + L"|" + Modded() + L"|");
    const std::string output =
        RunGame({L"threads", L"8", L"100", L"TRACKS\\L4RA.BUN=modded track", L"tracks/l4ra.bun=modded track",
                 L"TRACKS\\OTHER.BUN=other track", L"Bundles\\new.bun=modded track",
                 (game / L"TRACKS" / L"OTHER.BUN").wstring() + L"=other track"});
    EXPECT_EQ(output, "loaded 1\nhooked 1\nopens 4000 wrong 0\nunloaded 1\nrestored 1\n");
}

// With [DEBUG] ReloadRedirectList = 1 the list is followed while the game's threads open the
// listed file: each rewrite (renamed over the list, rewritten in place in two parts, deleted) is
// served within the wait, and no open fails, reads half a list, or gets the game's own file
// while the list has an entry for it.
TEST_F(RedirectModuleTest, TheListFollowedWhileThreadsOpenTheListedFile) {
    WriteBytes(game / L"MODS" / L"Vantor.ini",
               "[MAIN]\r\nEnabled = 0\r\n[DEBUG]\r\nReloadRedirectList = 1\r\n");
    WriteBytes(game / L"Bundles" / L"first.bun", "first replacement");
    WriteBytes(game / L"Bundles" / L"second one.bun", "second replacement");
    const auto list = [&](const wchar_t* name, const std::wstring& key, const wchar_t* replacement) {
        WriteBytes(game / L"Lists" / name,
                   Utf16LittleEndianFile(key + L"|" + (game / L"Bundles" / replacement).wstring() + L"|"));
        return (game / L"Lists" / name).wstring();
    };
    const std::wstring first = list(L"first.dat", TrackKey(), L"first.bun");
    const std::wstring second = list(L"second.dat", TrackKey(), L"second one.bun");
    const std::wstring none =
        list(L"none.dat", Upper((game / L"TRACKS" / L"OTHER.BUN").wstring()), L"first.bun");
    std::filesystem::copy_file(first, game / L"MODS" / L"Vantor.dat");

    const std::string output =
        RunGame({L"reload", L"8", L"200", L"TRACKS\\L4RA.BUN", L"own track", first + L"=first replacement",
                 second + L"=second replacement", none});
    EXPECT_EQ(output, "loaded 1\nhooked 1\nopens many wrong 0 failed 0 own some rewrites 200 missed 0\n"
                      "unloaded 1\nrestored 1\n");
    const std::string log = ReadBytes(game / L"MODS" / L"Vantor.log").value_or("");
    size_t reloads = 0;
    for (size_t at = log.find(" read again after a change: "); at != std::string::npos;
         at = log.find(" read again after a change: ", at + 1))
        ++reloads;
    // One line per rewrite served but the ten deletions and perhaps the first (the list in place
    // at start, again).
    EXPECT_GE(reloads, 189u) << log.substr(0, 4000);
    EXPECT_NE(log.find("is followed while the game runs"), std::string::npos);
    EXPECT_NE(log.find(": 1 entry used of 1 read; against the list before, 0 entries added, 0 entries "
                       "removed, 1 entry changed\r\n"),
              std::string::npos)
        << log.substr(0, 4000);
    EXPECT_NE(log.find(" was deleted, so no file is redirected any more (1 entry removed)\r\n"),
              std::string::npos);
    EXPECT_NE(log.find(" has changed and another program has it open for writing"), std::string::npos);
}

// Files the game creates keep the names it gave them, listed or not: on a case-sensitive file
// system (Wine's, on Linux) the name on disk is the game's own.
TEST_F(RedirectModuleTest, CreatedFilesKeepTheGamesNames) {
    for (const bool withList : {false, true}) {
        SCOPED_TRACE(withList ? "with a redirect list" : "without a redirect list");
        const std::wstring folder = withList ? L"Listed" : L"Mixed";
        std::filesystem::create_directory(game / folder);
        if (withList) WriteList(TrackKey() + L"|" + Modded() + L"|");
        const std::string output = RunGame({L"create", folder + L"/Case.txt", folder + L"\\Sub.Dir.txt"});
        EXPECT_NE(output.find("Case.txt: created\n"), std::string::npos) << output;
        EXPECT_EQ(FolderNames(game / folder), (std::vector<std::wstring>{L"Case.txt", L"Sub.Dir.txt"}));
        EXPECT_EQ(ReadBytes(game / folder / L"Case.txt"), "created");
    }
    // Listed opens are served as before, unlisted ones by their relative names.
    EXPECT_EQ(TrackRead(), "modded track");
    const std::string unlisted = RunGame({L"open", L"tracks\\other.bun"});
    EXPECT_NE(unlisted.find("\ntracks\\other.bun: other track\n"), std::string::npos) << unlisted;
}

// With [DEBUG] TraceFileOpens = 1 each open that reaches the hook is one line of the trace, and
// Vantor.log says what the module made of the list and its hooks.
TEST_F(RedirectModuleTest, TheTraceAndTheLogShowARealSession) {
    WriteBytes(game / L"MODS" / L"Vantor.ini", "[MAIN]\r\nEnabled = 0\r\n[DEBUG]\r\nTraceFileOpens = 1\r\n");
    std::wstring lowerKey = TrackKey();
    lowerKey.back() = L'n'; // ...\L4RA.BUn
    WriteList(TrackKey() + L"|" + Modded() + L"|" + lowerKey + L"|x|" + TrackKey() + L"|y|");
    RunGame({L"open", L"TRACKS\\L4RA.BUN", L"TRACKS\\Missing.BUN"});

    const std::string trace = ReadBytes(game / L"MODS" / L"Vantor-opens.log").value_or("");
    EXPECT_TRUE(
        trace.starts_with("# time\tthread\tname\tkey\treplacement\taccess\tdisposition\tresult\r\n# Vantor "))
        << trace;
    const std::wstring moddedName = Modded();
    const std::string modded(moddedName.begin(), moddedName.end()); // the test folders' names are ASCII
    EXPECT_NE(trace.find("\tTRACKS\\L4RA.BUN\t"), std::string::npos) << trace;
    EXPECT_NE(trace.find("\t-> " + modded + "\tread\topen existing\tok\r\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("\tTRACKS\\Missing.BUN\t"), std::string::npos) << trace;
    EXPECT_NE(trace.find("\tnot listed\tread\topen existing\terror 2: "), std::string::npos) << trace;
    // The open after the unload does not reach the hook.
    size_t trackLines = 0;
    for (size_t at = trace.find("\tTRACKS\\L4RA.BUN\t"); at != std::string::npos;
         at = trace.find("\tTRACKS\\L4RA.BUN\t", at + 1))
        ++trackLines;
    EXPECT_EQ(trackLines, 1u) << trace;

    const std::string log = ReadBytes(game / L"MODS" / L"Vantor.log").value_or("");
    for (const char* line :
         {" Redirect list ", ": 2 entries used of 3 read\r\n",
          " Redirect list entry 3 ignored: an earlier entry",
          " Redirect list entry 2 can never match, as it holds lower-case letters: ",
          " Hooked CreateFileW: the game's file opens pass through the redirect list\r\n",
          " Setting [DEBUG] TraceFileOpens = 1 (from the file)\r\n",
          " File-open trace on (TraceFileOpens = 1): every file the game opens is listed in ",
          " At exit: the hooks are removed\r\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
    // The log's and the trace's own files never pass through the hook.
    EXPECT_EQ(trace.find("Vantor.log"), std::string::npos);
    EXPECT_EQ(trace.find("Vantor-opens.log"), std::string::npos);
}

} // namespace
