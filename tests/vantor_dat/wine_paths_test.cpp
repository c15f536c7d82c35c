// The Linux build: paths as Wine shows them to the game, and Wine's upper case.
#include "commands.h"
#include "list_file.h"
#include "support/utf16_file.h"
#include "utf8_text.h"
#include "vantor_dat/tool_fixture.h"
#include "wine_paths.h"

#include <algorithm>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Adds a prefix with two drives, C: and Z:. Its member hides the one of ToolTest, yet GamePath,
// Key and ViewArguments still use the base's prefix with Z: alone, so tests that compare with
// those pass ToolTest::prefix where it matters.
class WinePaths : public ToolTest {
  protected:
    WinePaths() {
        // The folders come first, as creating a link does not create its parent folder.
        fs::create_directories(prefix / "dosdevices");
        fs::create_directories(prefix / "drive_c" / "Games" / "Carbon");
        // The target is relative to the folder that holds the link, so from dosdevices it leads to
        // drive_c beside it.
        fs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
        fs::create_directory_symlink("/", prefix / "dosdevices" / "z:");
    }

    const fs::path prefix = root / "prefix";
};

TEST_F(WinePaths, TheDeepestDriveOfThePrefixNamesAPath) {
    const fs::path carbon = prefix / "drive_c" / "Games" / "Carbon";
    // The folder can be reached through both drives, as Z: is the whole file system. C: wins
    // because its target lies deeper, nearer to the folder.
    EXPECT_EQ(WinePathOf(carbon, prefix), L"C:\\Games\\Carbon");
    // The root of a drive keeps its backslash; C: alone would not be an absolute path.
    EXPECT_EQ(WinePathOf(prefix / "drive_c", prefix), L"C:\\");
    std::wstring outside = L"Z:" + Utf16FromUtf8(game.string()).value();
    std::replace(outside.begin(), outside.end(), L'/', L'\\');
    EXPECT_EQ(WinePathOf(game, prefix), outside);
    // Without a prefix to look in, Z: still stands for the Linux root.
    EXPECT_EQ(WinePathOf(game, root / "no-prefix"), outside);
    // A name that is not UTF-8 has no path to show, so the result is empty rather than an altered
    // name.
    EXPECT_EQ(WinePathOf(root / "bad\xFF", prefix), std::nullopt);

    // The way back goes through the drive's link in dosdevices and leaves it unresolved, so the
    // expected path holds c: and not drive_c.
    EXPECT_EQ(LinuxPathOf(L"C:\\Games\\Carbon", prefix), prefix / "dosdevices" / "c:" / "Games" / "Carbon");
    EXPECT_EQ(LinuxPathOf(L"\\\\?\\c:/Games", prefix), prefix / "dosdevices" / "c:" / "Games");
    // The prefix has no d: link, and the share path below names no drive, so neither has a Linux
    // path.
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
    // The key is upper-cased as a whole, while the value keeps the spelling found on disk,
    // Tracks\l4ra.bun.
    const ToolRun run = RunTool(
        {"build", "--game", Argument(carbon), "--mods", Argument(modded), "--wine-prefix", Argument(prefix)});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadBytes(carbon / "MODS" / "Vantor.dat").value_or(""),
              Utf16LittleEndianFile(L"C:\\GAMES\\CARBON\\TRACKS\\L4RA.BUN|C:\\Mods\\Tracks\\l4ra.bun|"));

    // Entry 1 names the existing file with other case and forward slashes and must pass; entry 2
    // names a file that is not there. One bad entry is enough for status 1.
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
    // The last two units are a surrogate pair, one character outside the basic plane, which must
    // come through whole. The other letters are capitals already, so the string has to come back
    // unchanged.
    const std::wstring kept = L"C:\\STRA\u00DFE\\\u0131\u00B5\u03C2\\\xD83D\xDE00";
    EXPECT_EQ(GameUpperCase(kept), kept);

    WriteBytes(list, Utf16LittleEndianFile(kept + L"|" + GamePath(mods / "TRACKS" / "L4RA.BUN") + L"|"));
    std::vector<std::string> arguments = {"check", Argument(list)};
    // The replacement's path was made with the base's prefix, so the check gets that same prefix.
    for (const std::string& argument : ViewArguments()) arguments.push_back(argument);
    const ToolRun check = RunTool(arguments);
    EXPECT_EQ(check.status, 0) << check.out;
}

TEST_F(WinePaths, WithoutWineTheLinuxBuildWritesNothing) {
    const ToolRun run = RunTool({"build", "--game", Argument(game), "--mods", Argument(mods)});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("add --wine"), std::string::npos) << run.err;
    // The fixture does not create the list, so a file here could come from this run alone.
    EXPECT_FALSE(fs::exists(list));
}

} // namespace

namespace {

// Links in the mods folder are followed as the game's opens follow them; names the list cannot
// hold are left out with a warning, and the rest is written.
TEST_F(WinePaths, BuildFollowsLinksAndSkipsNamesItCannotList) {
    // The mods folder gets one case of each kind: a linked folder, a linked file, a link to
    // nothing, a link that leads back up, a name with the list's own separator and a name that is
    // not UTF-8.
    WriteBytes(root / "Shared" / "CARS" / "TEXTURES.BIN", "shared car");
    WriteBytes(root / "Elsewhere" / "L2RA.BUN", "linked track");
    fs::create_directory_symlink(root / "Shared" / "CARS", mods / "CARS");
    fs::create_symlink(root / "Elsewhere" / "L2RA.BUN", mods / "TRACKS" / "L2RA.BUN");
    fs::create_symlink(root / "absent", mods / "TRACKS" / "GONE.BUN");
    // Seen from TRACKS, .. is the mods folder itself, so following the link would go round without
    // end.
    fs::create_directory_symlink("..", mods / "TRACKS" / "LOOP");
    WriteBytes(mods / "TRACKS" / "A|B.BUN", "bar");
    WriteBytes(mods / "TRACKS" / "BAD\xFF.BUN", "not UTF-8");

    // The base's prefix is named because the expected keys below come from Key, which uses it.
    const ToolRun run = RunTool({"build", "--game", Argument(game), "--mods", Argument(mods), "--wine-prefix",
                                 Argument(ToolTest::prefix)});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Wine prefix: " + Argument(ToolTest::prefix) + " (--wine-prefix)\n"),
              std::string::npos)
        << run.out;
    // The linked car file, the linked L2RA.BUN and the fixture's own L4RA.BUN. The names left out
    // give warnings but keep the status at 0.
    EXPECT_NE(run.out.find("3 entries (3 new)"), std::string::npos) << run.out;
    for (const char* warning :
         {"TRACKS/GONE.BUN is a link to nothing: left out",
          "TRACKS/LOOP is a link to a folder that holds it: not followed",
          "TRACKS/A|B.BUN has a | in its name", "is not valid UTF-8, so the game cannot open it"})
        EXPECT_NE(run.err.find(warning), std::string::npos) << run.err;
    std::vector<std::wstring> keys;
    for (const ListEntry& entry : ReadListFile(ReadBytes(list).value_or("")).entries)
        keys.push_back(entry.key);
    // The comparison also fixes the order: CARS before TRACKS, and L2RA before L4RA.
    EXPECT_EQ(keys, (std::vector<std::wstring>{Key(game / "CARS" / "TEXTURES.BIN"),
                                               Key(game / "TRACKS" / "L2RA.BUN"),
                                               Key(game / "TRACKS" / "L4RA.BUN")}));
}

// A list that is a link (one list shared by several installs) is written through to its target.
TEST_F(WinePaths, BuildWritesALinkedListThroughTheLink) {
    const fs::path shared = root / "Shared" / "Vantor.dat";
    WriteBytes(shared, Utf16LittleEndianFile(L"C:\\GAME\\A|C:\\B|"));
    // Sets a mode of 0640, so that the last check can tell whether the rewritten file keeps its
    // permissions.
    fs::permissions(shared, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_directories(list.parent_path());
    fs::create_symlink(shared, list);
    const ToolRun run = RunTool({"build", "--game", Argument(game), "--mods", Argument(mods), "--wine-prefix",
                                 Argument(ToolTest::prefix)});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("(through the link, to " + Argument(shared) + ")"), std::string::npos) << run.out;
    // Replacing the link with a plain file would cut this install off from the shared list.
    EXPECT_TRUE(fs::is_symlink(list));
    // The entry that was there before and the new one for L4RA.BUN.
    EXPECT_EQ(ReadListFile(ReadBytes(shared).value_or("")).entries.size(), 2u);
    EXPECT_EQ(fs::status(shared).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A prefix named on the command line must be one; the default one may be still to come.
TEST_F(WinePaths, ANamedPrefixThatIsNoneIsRefused) {
    WriteBytes(root / "file", "x");
    fs::create_directories(root / "empty");
    struct Named {
        fs::path prefix;
        std::string message;
    };
    // Each is refused for a different reason, and in each case before a list is written.
    for (const Named& named :
         {Named{root / "absent", "does not exist"}, Named{root / "file", "is a file, not a folder"},
          Named{root / "empty", "has no dosdevices folder"}}) {
        SCOPED_TRACE(named.message);
        const ToolRun run = RunTool({"build", "--game", Argument(game), "--mods", Argument(mods),
                                     "--wine-prefix", Argument(named.prefix)});
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(
            run.err.find("the Wine prefix " + Argument(named.prefix) + " (--wine-prefix) " + named.message),
            std::string::npos)
            << run.err;
        EXPECT_FALSE(fs::exists(list));
    }
    // RunTool works in this process, so the tool sees the variable. It is unset right after the
    // run, ahead of the checks, so that later tests do not inherit it.
    setenv("WINEPREFIX", (root / "later").c_str(), 1);
    const ToolRun later = RunTool({"build", "--wine", "--game", Argument(game), "--mods", Argument(mods)});
    unsetenv("WINEPREFIX");
    // A prefix taken from WINEPREFIX is held to the same rule as one from the option, and the
    // message says where the name came from.
    EXPECT_EQ(later.status, 2) << later.out;
    EXPECT_NE(later.err.find("the Wine prefix " + Argument(root / "later") + " ($WINEPREFIX) does not exist"),
              std::string::npos)
        << later.err;
}

// A replacement on a drive the prefix lacks cannot be checked, and the game cannot open it.
TEST_F(WinePaths, CheckSaysWhatItCouldNotCheck) {
    // This prefix has links for c: and z: but none for D:, so there is no Linux path to look at.
    // The entry still counts as a finding, hence status 1.
    WriteBytes(list, Utf16LittleEndianFile(Key(game / "TRACKS" / "L4RA.BUN") + L"|D:\\Mods\\L4RA.BUN|"));
    const ToolRun run = RunTool({"check", Argument(list), "--wine-prefix", Argument(prefix)});
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(
        run.out.find(
            "entry 1: the replacement \"D:\\Mods\\L4RA.BUN\" is on drive D:, which the Wine prefix does "
            "not have: it could not be checked"),
        std::string::npos)
        << run.out;
}

// A replacement in a folder this user may not open is unreadable, not missing. Permissions do
// not stop root, so the check runs in a child process as nobody then.
TEST_F(WinePaths, CheckTellsAnUnreadableReplacementFromAMissingOne) {
    WriteBytes(root / "Locked" / "TRACKS" / "A.BUN", "x");
    // Both paths are worked out before the folder is locked.
    const std::wstring locked = GamePath(root / "Locked" / "TRACKS" / "a.bun"); // found in any case
    const std::wstring missing = GamePath(root / "Open" / "B.BUN");
    WriteBytes(list, Utf16LittleEndianFile(Key(game / "A") + L"|" + locked + L"|" + Key(game / "B") + L"|" +
                                           missing + L"|"));
    // The child may run as another user, who must be able to pass through these folders to reach
    // the list.
    for (const fs::path& folder : {root.path(), game, game / "MODS"})
        fs::permissions(folder, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(list, fs::perms::others_read, fs::perm_options::add);
    // Takes the rights from the owner too, so an ordinary user is kept out without changing
    // identity.
    fs::permissions(root / "Locked", fs::perms::none);

    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(channel[0]);
        // The group is changed first, since after setuid the process no longer has the right to
        // change it. Exit code 3 marks a failure here.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        const ToolRun run = RunTool({"check", Argument(list), "--wine-prefix", Argument(prefix)});
        const std::string report = std::to_string(run.status) + "\n" + run.out;
        // _exit skips the exit handlers and buffered output the child inherited from the test
        // program. Code 4 marks a report not written in full.
        _exit(write(channel[1], report.data(), report.size()) == static_cast<ssize_t>(report.size()) ? 0 : 4);
    }
    // While the parent holds the writing end open, read would not see the end of the data and the
    // loop would hang.
    close(channel[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<size_t>(got));
    close(channel[0]);
    int status = 0;
    // Waiting comes after reading, because a child with more output than the pipe holds would
    // block until someone reads it.
    waitpid(child, &status, 0);
    // Restored before the next assertion, which may leave the test, so that the temporary folder
    // can still be removed.
    fs::permissions(root / "Locked", fs::perms::owner_all);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The first line of the report is the tool's status, 1 for findings.
    EXPECT_EQ(report.substr(0, 2), "1\n") << report;
    EXPECT_NE(report.find("entry 1: the replacement file \"" + ShownField(locked) + "\" cannot be read"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("entry 2: the replacement file \"" + ShownField(missing) + "\" does not exist"),
              std::string::npos)
        << report;
}

TEST_F(WinePaths, HelpShowsLinuxPaths) {
    const ToolRun help = RunTool({"--help"});
    EXPECT_NE(help.out.find("GAME_DIR/MODS/Vantor.dat"), std::string::npos);
    // No path in the help may show the Windows separator in this build.
    EXPECT_EQ(help.out.find("GAME_DIR\\"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("vantor-dat explain --game ~/Games/Carbon"), std::string::npos);
}

} // namespace
