// The round trip under Wine: vantor-dat.exe builds the list from a folder of mod files, the
// module's reader takes it in, and the real module in the stand-in game serves the mod file's
// content when the game opens its own file; and explain reads the trace of a real run.
#include "redirect/redirect_list_text.h"
#include "standin/game_folder.h"
#include "support/child_process.h"
#include "support/utf16_file.h"
#include "utf8_text.h"
#include "vantor_dat/tool_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace {

// Runs vantor-dat.exe with `arguments` and returns its exit status and output (UTF-8, lines
// ending in LF).
ToolRun RunProgram(const std::vector<std::wstring>& arguments) {
    std::wstring commandLine = L"\"" + FromHostPath(VANTOR_DAT_EXE).wstring() + L"\"";
    for (const std::wstring& argument : arguments) commandLine += L" \"" + argument + L"\"";
    const ChildRun child = RunChild(commandLine);
    // The console's text mode ends lines in CR LF.
    std::string output = child.output;
    output.erase(std::remove(output.begin(), output.end(), '\r'), output.end());
    return {child.started ? static_cast<int>(child.exitCode) : -1, output, ""};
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

// explain on the trace of a real run: a list with one good key, one in lower case, one on the
// wrong drive and one the game never opens. explain names each, and the lines it gives for the
// two that missed, written into the list, are redirected in a second run.
TEST(RoundTrip, ExplainedLinesRedirectInTheNextRun) {
    GameFolder game;
    game.AddProbe(L"TRACKS\\L5RA.BUN");
    game.Write(L"MODS\\Vantor.ini", "[DEBUG]\r\nTraceFileOpens = 1\r\n");
    TempFolder mods;
    const std::wstring names[] = {L"GOOD.BUN", L"LOWER.BUN", L"DRIVE.BUN", L"NEVER.BUN"};
    std::wstring keys[4];
    std::wstring values[4];
    for (size_t i = 0; i < 4; ++i) {
        game.Write(L"TRACKS\\" + names[i], "original");
        WriteBytes(mods / L"TRACKS" / names[i], "modded");
        keys[i] = GameUpperCase((game.Path() / L"TRACKS" / names[i]).wstring());
        values[i] = (mods / L"TRACKS" / names[i]).wstring();
    }
    std::wstring lowerKey = keys[1];
    for (wchar_t& c : lowerKey) c = c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c;
    std::wstring driveKey = keys[2];
    driveKey[0] = driveKey[0] == L'D' ? L'E' : L'D';
    const auto writeList = [&](const std::wstring& lower, const std::wstring& drive) {
        game.Write(L"MODS\\Vantor.dat",
                   Utf16LittleEndianFile(keys[0] + L"|" + values[0] + L"|" + lower + L"|" + values[1] + L"|" +
                                         drive + L"|" + values[2] + L"|" + keys[3] + L"|" + values[3] +
                                         L"|"));
    };
    const auto play = [&] {
        auto session =
            game.Run({L"--edition", L"carbon", L"--entry-point", L"supported", L"--timeout", L"300"},
                     "open TRACKS\\GOOD.BUN\nopen TRACKS\\LOWER.BUN\nopen TRACKS\\DRIVE.BUN\n");
        EXPECT_EQ(session.exitCode, 0u) << session.output;
        std::vector<std::string> contents;
        for (const JsonFields& open : session.All("file_opened")) contents.push_back(open.Get("content"));
        return contents;
    };
    const auto explain = [&](bool json) {
        std::vector<std::wstring> arguments = {L"explain", L"--game", game.Path().wstring()};
        if (json) arguments.push_back(L"--json");
        return RunProgram(arguments);
    };

    writeList(lowerKey, driveKey);
    EXPECT_EQ(play(), (std::vector<std::string>{"modded", "original", "original"}));
    const ToolRun text = explain(false);
    EXPECT_EQ(text.status, 1) << text.out;
    const auto shown = [](const std::wstring& field) { return Utf8FromUtf16(field); };
    EXPECT_NE(text.out.find("Opened by the game and redirected:\n  entry 1: " + shown(keys[0]) + " -> " +
                            shown(values[0]) + ", opened 1 time\n"),
              std::string::npos)
        << text.out;
    const size_t never = text.out.find("Never opened in the traced run:\n");
    ASSERT_NE(never, std::string::npos) << text.out;
    const std::string neverOpened = text.out.substr(never);
    for (const std::string& expected : std::vector<std::string>{
             "  entry 2: " + shown(lowerKey) + " -> ", "differs only in case",
             "  entry 3: " + shown(driveKey) + " -> ", "is on drive " + shown(driveKey.substr(0, 2)),
             "  entry 4: " + shown(keys[3]) + " -> " + shown(values[3]) + "\n"})
        EXPECT_NE(neverOpened.find(expected), std::string::npos) << expected << "\n" << text.out;
    EXPECT_NE(
        text.out.find("1 of 4 listed files reached, 3 never opened; 2 opens look meant to be redirected"),
        std::string::npos)
        << text.out;

    // The lines explain gives, by the entry they mend: each suggestion's "entry" and "line".
    std::map<long long, std::wstring> lines;
    const ToolRun json = explain(true);
    for (size_t at = json.out.find("\"line\": \""); at != std::string::npos;
         at = json.out.find("\"line\": \"", at)) {
        const size_t entryAt = json.out.rfind("\"entry\": ", at);
        ASSERT_NE(entryAt, std::string::npos) << json.out;
        const long long entry = std::atoll(json.out.c_str() + entryAt + 9);
        std::string line;
        for (at += 9; at < json.out.size() && json.out[at] != '"'; ++at) {
            if (json.out[at] == '\\') ++at; // paths hold only \\ and \" escapes
            line += json.out[at];
        }
        lines[entry] = Utf16FromUtf8(line).value_or(L"");
    }
    ASSERT_EQ(lines.size(), 2u) << json.out;
    EXPECT_EQ(lines[2], keys[1] + L"|" + values[1] + L"|");
    EXPECT_EQ(lines[3], keys[2] + L"|" + values[2] + L"|");

    writeList(lines[2].substr(0, lines[2].find(L'|')), lines[3].substr(0, lines[3].find(L'|')));
    EXPECT_EQ(play(), (std::vector<std::string>{"modded", "modded", "modded"}));
    const ToolRun second = explain(false);
    EXPECT_EQ(second.status, 1) << second.out;
    EXPECT_NE(second.out.find("3 of 4 listed files reached, 1 never opened\n"), std::string::npos)
        << second.out;
}

} // namespace
