// The round trip under Wine: vantor-dat.exe builds the list from a folder of mod files, the
// module's reader takes it in, and the real module in the stand-in game serves the mod file's
// content when the game opens its own file.
#include "redirect/redirect_list_text.h"
#include "standin/game_folder.h"
#include "support/child_process.h"
#include "utf8_text.h"
#include "vantor_dat/tool_fixture.h"

namespace {

// Runs vantor-dat.exe with `arguments` and returns its exit status and output (UTF-8).
ToolRun RunProgram(const std::vector<std::wstring>& arguments) {
    std::wstring commandLine = L"\"" + FromHostPath(VANTOR_DAT_EXE).wstring() + L"\"";
    for (const std::wstring& argument : arguments) commandLine += L" \"" + argument + L"\"";
    const ChildRun child = RunChild(commandLine);
    return {child.started ? static_cast<int>(child.exitCode) : -1, child.output, ""};
}

TEST(RoundTrip, BuiltListServesTheModFileToTheGame) {
    GameFolder game;
    game.AddProbe(L"TRACKS\\L5RA.BUN");
    game.Write(L"TRACKS\\STREAML5RA.BUN", "original track");
    TempFolder mods;
    // A mod folder with a non-ASCII name: the program takes its arguments and writes its
    // paths in full Unicode.
    const std::filesystem::path modFolder = mods / L"Mod\u00E9";
    WriteBytes(modFolder / L"TRACKS" / L"STREAML5RA.BUN", "modded track");

    const ToolRun build =
        RunProgram({L"build", L"--game", game.Path().wstring(), L"--mods", modFolder.wstring()});
    ASSERT_EQ(build.status, 0) << build.out;

    RedirectTable table;
    ParseRedirectList(DecodeRedirectListBytes(game.Read(L"MODS\\Vantor.dat").value_or("")), table);
    ASSERT_EQ(table.Size(), 1u);
    const wchar_t* value = table.Find(GameUpperCase((game.Path() / L"TRACKS" / L"STREAML5RA.BUN").wstring()));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(std::wstring(value), (modFolder / L"TRACKS" / L"STREAML5RA.BUN").wstring());

    const ToolRun check = RunProgram(
        {L"check", (game.Path() / L"MODS" / L"Vantor.dat").wstring(), L"--game", game.Path().wstring()});
    EXPECT_EQ(check.status, 0) << check.out;
    const ToolRun list = RunProgram({L"list", (game.Path() / L"MODS" / L"Vantor.dat").wstring()});
    EXPECT_NE(list.out.find("\\Mod\xC3\xA9\\TRACKS\\STREAML5RA.BUN"), std::string::npos) << list.out; // UTF-8

    // The stand-in's watchdog is for a hung session, not for a slow machine: a generous one.
    auto session =
        game.Run({L"--edition", L"carbon", L"--entry-point", L"supported", L"--timeout", L"300"},
                 "open TRACKS\\STREAML5RA.BUN\nopen tracks/streaml5ra.bun\nopen TRACKS\\L5RA.BUN\n");
    ASSERT_EQ(session.exitCode, 0u) << session.output;
    const auto opens = session.All("file_opened");
    ASSERT_EQ(opens.size(), 3u) << session.output;
    EXPECT_EQ(opens[0].Get("content"), "modded track");
    EXPECT_EQ(opens[1].Get("content"), "modded track");
    EXPECT_EQ(opens[2].Get("content"), "game data");
}

} // namespace
