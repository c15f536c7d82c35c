// The Linux build: paths as Wine shows them to the game, and Wine's upper case.
#include "commands.h"
#include "support/utf16_file.h"
#include "utf8_text.h"
#include "vantor_dat/tool_fixture.h"
#include "wine_paths.h"

#include <algorithm>

namespace {

namespace fs = std::filesystem;

class WinePaths : public ToolTest {
  protected:
    WinePaths() {
        fs::create_directories(prefix / "dosdevices");
        fs::create_directories(prefix / "drive_c" / "Games" / "Carbon");
        fs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
        fs::create_directory_symlink("/", prefix / "dosdevices" / "z:");
    }

    const fs::path prefix = root / "prefix";
};

TEST_F(WinePaths, TheDeepestDriveOfThePrefixNamesAPath) {
    const fs::path carbon = prefix / "drive_c" / "Games" / "Carbon";
    EXPECT_EQ(WinePathOf(carbon, prefix), L"C:\\Games\\Carbon");
    EXPECT_EQ(WinePathOf(prefix / "drive_c", prefix), L"C:\\");
    std::wstring outside = L"Z:" + Utf16FromUtf8(game.string()).value();
    std::replace(outside.begin(), outside.end(), L'/', L'\\');
    EXPECT_EQ(WinePathOf(game, prefix), outside);
    EXPECT_EQ(WinePathOf(game, root / "no-prefix"), outside);
    EXPECT_EQ(WinePathOf(root / "bad\xFF", prefix), std::nullopt);

    EXPECT_EQ(LinuxPathOf(L"C:\\Games\\Carbon", prefix), prefix / "dosdevices" / "c:" / "Games" / "Carbon");
    EXPECT_EQ(LinuxPathOf(L"\\\\?\\c:/Games", prefix), prefix / "dosdevices" / "c:" / "Games");
    EXPECT_EQ(LinuxPathOf(L"D:\\Games", prefix), std::nullopt);
    EXPECT_EQ(LinuxPathOf(L"\\\\server\\share\\x", prefix), std::nullopt);
    EXPECT_EQ(LinuxPathOf(L"Z:\\tmp", root / "no-prefix"), fs::path("/") / "tmp");
}

// A game inside the prefix's drive_c is seen on C:, and its replacements are found on C:
// in any case, as Wine opens them.
TEST_F(WinePaths, BuildAndCheckForAGameInsideThePrefix) {
    const fs::path carbon = prefix / "drive_c" / "Games" / "Carbon";
    const fs::path modded = prefix / "drive_c" / "Mods";
    WriteBytes(modded / "Tracks" / "l4ra.bun", "modded");
    const ToolRun run = RunTool(
        {"build", "--game", Argument(carbon), "--mods", Argument(modded), "--wine-prefix", Argument(prefix)});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadBytes(carbon / "MODS" / "Vantor.dat").value_or(""),
              Utf16LittleEndianFile(L"C:\\GAMES\\CARBON\\TRACKS\\L4RA.BUN|C:\\Mods\\Tracks\\l4ra.bun|"));

    WriteBytes(carbon / "MODS" / "Vantor.dat",
               Utf16LittleEndianFile(
                   L"C:\\GAMES\\CARBON\\A|c:/MODS/TRACKS/L4RA.BUN|C:\\GAMES\\CARBON\\B|C:\\Mods\\x|"));
    const ToolRun check = RunTool({"check", Argument(carbon / "MODS" / "Vantor.dat"), "--game",
                                   Argument(carbon), "--wine-prefix", Argument(prefix)});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.out.find("entry 1"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("entry 2: the replacement file \"C:\\Mods\\x\" does not exist"),
              std::string::npos)
        << check.out;
}

// Only what Wine upper-cases for certain counts: é and я have capitals; ß, ı, µ and the final
// sigma are kept as they are, and so are not reported as lower case.
TEST_F(WinePaths, UpperCaseKeepsLettersWithoutAClearCapital) {
    EXPECT_EQ(GameUpperCase(L"c:\\caf\u00E9\\\u044F"), L"C:\\CAF\u00C9\\\u042F");
    const std::wstring kept = L"C:\\STRA\u00DFE\\\u0131\u00B5\u03C2\\\xD83D\xDE00";
    EXPECT_EQ(GameUpperCase(kept), kept);

    WriteBytes(list, Utf16LittleEndianFile(kept + L"|" + GamePath(mods / "TRACKS" / "L4RA.BUN") + L"|"));
    std::vector<std::string> arguments = {"check", Argument(list)};
    for (const std::string& argument : ViewArguments()) arguments.push_back(argument);
    const ToolRun check = RunTool(arguments);
    EXPECT_EQ(check.status, 0) << check.out;
}

TEST_F(WinePaths, WithoutWineTheLinuxBuildWritesNothing) {
    const ToolRun run = RunTool({"build", "--game", Argument(game), "--mods", Argument(mods)});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("add --wine"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(list));
}

} // namespace
