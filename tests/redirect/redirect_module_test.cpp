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

} // namespace
