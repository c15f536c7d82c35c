// vantor-dat build and list: the module's own reader finds every mod file under its game key;
// earlier entries stay; a failure writes nothing.
#include "list_file.h"
#include "redirect/redirect_list_text.h"
#include "support/utf16_file.h"
#include "vantor_dat/tool_fixture.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// Runs build on the folders that ToolTest sets up and reads the resulting list back with the
// module's own decoder and parser. The comparison is thus with what the module would redirect, not
// with the tool's idea of its format. The mods folder starts out with TRACKS/L4RA.BUN in it, which
// the counts in the tests include.
class BuildCommand : public ToolTest {
  protected:
    // The extra options come last, after the folders and the view arguments, so that a test names
    // just what differs from a plain build.
    ToolRun Build(std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments = {"build", "--game", Argument(game), "--mods", Argument(mods)};
        for (const std::string& argument : ViewArguments()) arguments.push_back(argument);
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return RunTool(arguments);
    }

    // The list as the module reads it into its table.
    RedirectTable ReadAsTheModule() const {
        // Decoding comes first, as the parser takes text and not bytes. When there are no bytes to
        // read, the table is made from empty text, and a test then fails on its size or entries
        // instead of on a missing value.
        RedirectTable table;
        ParseRedirectList(DecodeRedirectListBytes(ReadBytes(list).value_or("")), table);
        return table;
    }

    std::string Replacement(const RedirectTable& table, const std::filesystem::path& gameFile) const {
        // Find gives null for a key without an entry; the fixed text keeps that null out of the
        // conversion and reads well in a failed comparison.
        const wchar_t* found = table.Find(Key(gameFile));
        return found ? ShownField(found) : "(none)";
    }
};

TEST_F(BuildCommand, EveryModFileReplacesTheGameFileAtItsPlace) {
    WriteBytes(mods / "CARS" / "Muscle" / "TEXTURES.BIN", "modded car");
    WriteBytes(mods / "Global" / u8"Fr\u00E9quences.bun", "non-ASCII name");
    const ToolRun run = Build();
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // Two files are written above and the third is the track that the fixture put into the mods
    // folder.
    EXPECT_NE(run.out.find("3 entries (3 new)"), std::string::npos) << run.out;

    const std::string bytes = ReadBytes(list).value_or("");
    // The list opens with the byte-order mark of little-endian UTF-16.
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    const RedirectTable table = ReadAsTheModule();
    EXPECT_EQ(table.Size(), 3u);
    for (const auto& relative : {std::filesystem::path("TRACKS") / "L4RA.BUN",
                                 std::filesystem::path("CARS") / "Muscle" / "TEXTURES.BIN",
                                 std::filesystem::path("Global") / u8"Fr\u00E9quences.bun"}) {
        SCOPED_TRACE(Argument(relative));
        // The key is built from the path below the game folder and the value from the same path
        // below the mods folder, so this fails if a file is listed under another place than its
        // own.
        EXPECT_EQ(Replacement(table, game / relative), ShownField(GamePath(mods / relative)));
    }
    // The key of the non-ASCII name holds its capital, as the module upper-cases opens.
    EXPECT_NE(bytes.find(Utf16LittleEndianFile(L"\\GLOBAL\\FR\u00C9QUENCES.BUN|").substr(2)),
              std::string::npos);

    // What build writes must also pass check without a problem, which ties the two commands to the
    // same rules.
    std::vector<std::string> check = {"check", Argument(list), "--game", Argument(game)};
    for (const std::string& argument : ViewArguments()) check.push_back(argument);
    const ToolRun checked = RunTool(check);
    EXPECT_EQ(checked.status, 0) << checked.out;
}

// The list starts with L4RA and L2RA, both sent to an earlier mod, while the mods folder holds
// L4RA and L6RA. L4RA clashes and keeps its earlier replacement with a message, L2RA has no
// counterpart and stays, and L6RA is added: 1 new and 2 kept make 3.
TEST_F(BuildCommand, EarlierEntriesStayAndWinOverNewOnes) {
    const std::wstring trackKey = Key(game / "TRACKS" / "L4RA.BUN");
    const std::wstring otherKey = Key(game / "TRACKS" / "L2RA.BUN");
    const std::wstring earlier = GamePath(root / "Earlier" / "L4RA.BUN");
    WriteBytes(list,
               Utf16LittleEndianFile(trackKey + L"|" + earlier + L"|" + otherKey + L"|" + earlier + L"|"));
    WriteBytes(mods / "TRACKS" / "L6RA.BUN", "another");

    const ToolRun run = Build();
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.err.find("is already listed by entry 1"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("3 entries (1 new, 2 kept)"), std::string::npos) << run.out;
    RedirectTable table = ReadAsTheModule();
    EXPECT_EQ(Replacement(table, game / "TRACKS" / "L4RA.BUN"), ShownField(earlier));
    EXPECT_EQ(Replacement(table, game / "TRACKS" / "L2RA.BUN"), ShownField(earlier));
    EXPECT_EQ(Replacement(table, game / "TRACKS" / "L6RA.BUN"),
              ShownField(GamePath(mods / "TRACKS" / "L6RA.BUN")));

    // Built again, nothing changes and nothing is reported.
    const std::string before = ReadBytes(list).value_or("");
    // The whole file is compared byte by byte, so a second run may neither add entries nor reorder
    // them.
    const ToolRun again = Build();
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(ReadBytes(list).value_or(""), before);
    EXPECT_NE(again.out.find("(0 new, 3 kept, 1 already listed)"), std::string::npos) << again.out;

    // --replace starts anew from the mods folder.
    ASSERT_EQ(Build({"--replace"}).status, 0);
    table = ReadAsTheModule();
    // L4RA and L6RA are left, the two files in the mods folder; L2RA is gone, as it stood in the
    // old list alone.
    EXPECT_EQ(table.Size(), 2u);
    EXPECT_EQ(Replacement(table, game / "TRACKS" / "L4RA.BUN"),
              ShownField(GamePath(mods / "TRACKS" / "L4RA.BUN")));
}

// Each row puts a known list in place, runs a build that must fail with status 2, and compares the
// list byte by byte afterwards. The last part does the same for a key that is one character too
// long, where there is no list yet and none may appear.
TEST_F(BuildCommand, AFailureLeavesTheListAsItWas) {
    const std::string original = Utf16LittleEndianFile(L"K|V|");
    // Cutting the mark off makes the module take the bytes in the other order, so this list has to
    // be refused and not extended.
    const std::string unreadable = Utf16LittleEndianFile(L"K|V|K2").substr(2); // no mark: read as garbage
    struct Failing {
        const char* what;
        std::vector<std::string> arguments;
        std::string listBefore;
        std::string message;
    };
    const Failing cases[] = {
        {"no game folder",
         {"build", "--game", Argument(root / "absent"), "--mods", Argument(mods)},
         original,
         "the game folder " + Argument(root / "absent") + " does not exist"},
        {"mods folder is a file",
         {"build", "--game", Argument(game), "--mods", Argument(mods / "TRACKS" / "L4RA.BUN")},
         original,
         "is not a folder"},
        {"existing list the module cannot read",
         {"build", "--game", Argument(game), "--mods", Argument(mods)},
         unreadable,
         "holds text that the module cannot read"},
        {"unknown option",
         {"build", "--game", Argument(game), "--mods", Argument(mods), "--force"},
         original,
         "unknown option --force"},
    };
    for (const Failing& failing : cases) {
        SCOPED_TRACE(failing.what);
        // Written anew for each row, so that no row depends on what the one before it left behind.
        WriteBytes(list, failing.listBefore);
        std::vector<std::string> arguments = failing.arguments;
        // The row with --force runs exactly as written; the others get the view arguments added.
        if (failing.arguments.back() != "--force")
            for (const std::string& argument : ViewArguments()) arguments.push_back(argument);
        const ToolRun run = RunTool(arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(failing.message), std::string::npos) << run.err;
        EXPECT_EQ(ReadBytes(list).value_or(""), failing.listBefore);
        // A failed run must not leave a temporary file beside the list either.
        EXPECT_FALSE(std::filesystem::exists(list.string() + ".tmp"));
    }

    // A game folder whose keys would be over 258 characters (yet within the system's limits).
    const size_t keyLength = GamePath(root.path()).size() + std::string("\\G\\TRACKS\\L4RA.BUN").size();
    const std::filesystem::path longGame = root / std::string(259 - keyLength + 1, 'g');
    std::filesystem::create_directories(longGame);
    std::vector<std::string> arguments = {"build", "--game", Argument(longGame), "--mods", Argument(mods)};
    for (const std::string& argument : ViewArguments()) arguments.push_back(argument);
    const ToolRun tooLong = RunTool(arguments);
    EXPECT_EQ(tooLong.status, 2);
    EXPECT_NE(tooLong.err.find("the module reads at most 258"), std::string::npos) << tooLong.err;
    // The folder for the list must not be created before the keys have been checked.
    EXPECT_FALSE(std::filesystem::exists(longGame / "MODS"));
}

// A folder without files in it does not count as a mod: with the fixture's track removed, build
// has nothing to list and must fail instead of writing an empty list.
TEST_F(BuildCommand, EmptyModsFolderWritesNothing) {
    std::filesystem::remove_all(mods);
    std::filesystem::create_directories(mods / "EMPTY");
    const ToolRun run = Build();
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("there are no files under the mods folder"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(list));
}

// Mods folders and lists as modders have them: what build writes, says and refuses.
TEST_F(BuildCommand, OddFoldersAndLists) {
    namespace fs = std::filesystem;
    const std::wstring trackKey = Key(game / "TRACKS" / "L4RA.BUN");
    const std::wstring otherKey = Key(game / "TRACKS" / "L2RA.BUN");
    const std::wstring earlier = GamePath(root / "Earlier" / "L2RA.BUN");
    const std::wstring older = GamePath(root / "Older" / "L4RA.BUN");
    // Carries its own byte-order mark, so it can be written as a whole list; a row that puts it
    // behind other text cuts off the first two bytes.
    const std::string earlierEntry = Utf16LittleEndianFile(otherKey + L"|" + earlier + L"|");
    // Writes eight files of which one is kept: a readme inside TRACKS is listed, while one at the
    // top is left out. The other seven count as seven items, __MACOSX and .git being counted as
    // folders. With --all the eight and the track make 9 entries.
    const auto leftovers = [&] {
        for (const char* name : {"TRACKS/Thumbs.db", "desktop.ini", "__MACOSX/TRACKS/._L4RA.BUN", ".DS_Store",
                                 ".git/config", "readme.txt", "README.md", "TRACKS/readme.txt"})
            WriteBytes(mods / name, "x");
    };
    // The permissions are changed after writing, as the list could not be written afterwards. The
    // write bits of owner, group and others all go.
    const auto readOnly = [&] {
        WriteBytes(list, earlierEntry);
        fs::permissions(list, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    };
    struct Case {
        const char* what;
        // Runs after the loop has reset the folders and written the track, so it can add to that
        // state or take from it.
        std::function<void()> setUp;
        std::vector<std::string> extra;
        int status;
        std::string out;                // a line or part of one, "" for none
        std::string err;                // likewise
        std::vector<std::wstring> keys; // the keys the module reads from the list, in order
    };
    const Case cases[] = {
        {"leftovers are left out and counted",
         leftovers,
         {},
         0,
         "Left out 7 files and folders that are no game files (",
         "",
         {trackKey, Key(game / "TRACKS" / "readme.txt")}},
        {"--all keeps them", leftovers, {"--all"}, 0, "9 entries (9 new)", "", {}},
        {"only leftovers",
         [&] {
             // Removes the track too, so that Thumbs.db is the one file left and build finds no
             // game file.
             fs::remove_all(mods);
             WriteBytes(mods / "Thumbs.db", "x");
         },
         {},
         2,
         "",
         "holds only 1 file or folder that is no game file (Thumbs.db); --all lists them",
         {}},
        {"a list ending in a line end is kept",
         [&] { WriteBytes(list, Utf16LittleEndianFile(otherKey + L"|" + earlier + L"|\r\n")); },
         {},
         0,
         "2 entries (1 new, 1 kept)",
         "",
         {otherKey, trackKey}},
        {"a list ending in a key without its replacement",
         [&] { WriteBytes(list, earlierEntry + Utf16LittleEndianFile(trackKey).substr(2)); },
         {},
         2,
         "",
         "\" without a replacement, which the module ignores",
         {otherKey}},
        {"an 8-bit list",
         [&] { WriteBytes(list, "C:\\GAME\\A|D:\\B|"); },
         {},
         2,
         "",
         "is 8-bit text (UTF-8 or ANSI), but the module reads UTF-16",
         {}},
        {"a read-only list is left as it is",
         readOnly,
         {},
         2,
         "",
         "is read-only, so vantor-dat leaves it as it is",
         {otherKey}},
        {"--overwrite-read-only writes it",
         readOnly,
         {"--overwrite-read-only"},
         0,
         "2 entries (1 new, 1 kept)",
         "",
         {otherKey, trackKey}},
        {"--first puts the new mod first",
         [&] {
             // The older entry for the track stands first here. With --first the new one goes
             // before it and wins, and the older one stays in the list, which is why the track's
             // key is expected twice.
             WriteBytes(list, Utf16LittleEndianFile(trackKey + L"|" + older + L"|") + earlierEntry.substr(2));
         },
         {"--first"},
         0,
         "Shadowed: " + ShownField(trackKey) + " was replaced by " + ShownField(older) + ", now by " +
             ShownField(GamePath(mods / "TRACKS" / "L4RA.BUN")),
         "",
         {trackKey, trackKey, otherKey}},
        {"--first and --replace", [] {}, {"--first", "--replace"}, 2, "", "do not go together", {}},
        {"the MODS folder spelled mods",
         [&] {
             fs::remove_all(game / "MODS");
             // The list is in a folder whose name differs from MODS in case alone. The row gives
             // no keys, as the list is looked up after the loop under this spelling.
             WriteBytes(game / "mods" / "Vantor.dat", earlierEntry);
         },
         {},
         0,
         "2 entries (1 new, 1 kept)",
         "",
         {}},
    };
    // The order of steps matters: make the old list writable, remove the folders, write the track,
    // and then let the row change things. The last row must stay last, because the checks after
    // the loop look at the folders it leaves.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // A row may leave the list read-only, and some systems refuse to delete such a file, which
        // would break the reset.
        if (fs::exists(list)) fs::permissions(list, fs::perms::owner_write, fs::perm_options::add);
        fs::remove_all(mods);
        fs::remove_all(game / "MODS");
        fs::remove_all(game / "mods");
        WriteBytes(mods / "TRACKS" / "L4RA.BUN", "modded track");
        test.setUp();
        // Read after setUp, so that it holds what the row put there; a list that does not exist
        // counts as empty.
        const std::string before = ReadBytes(list).value_or("");
        const ToolRun run = Build(test.extra);
        EXPECT_EQ(run.status, test.status) << run.out << run.err;
        EXPECT_NE(run.out.find(test.out), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(test.err), std::string::npos) << run.err;
        // A refused build must leave the bytes alone, while one that succeeds may rewrite them.
        if (test.status != 0) {
            EXPECT_EQ(ReadBytes(list).value_or(""), before);
        }
        // Rows without keys skip this comparison. The entries are taken in file order with
        // repeats, so a change in order or a lost duplicate shows up here.
        if (!test.keys.empty()) {
            std::vector<std::wstring> keys;
            for (const ListEntry& entry : ReadListFile(ReadBytes(list).value_or("")).entries)
                keys.push_back(entry.key);
            EXPECT_EQ(keys, test.keys);
        }
        if (fs::exists(list)) {
            const bool writable =
                (fs::status(list).permissions() & fs::perms::owner_write) != fs::perms::none;
            // The row's name decides what is expected: a name with "read-only" in it means a list
            // that is still read-only after the run. That covers --overwrite-read-only too, so the
            // tool has to put the protection back after writing. Renaming a row can therefore
            // change what it checks.
            EXPECT_EQ(writable, std::string(test.what).find("read-only") == std::string::npos);
        }
    }
    // Spelled mods, the folder is found as the game finds it: no second one beside it.
    EXPECT_EQ(FolderNames(game), (std::vector<std::wstring>{L"TRACKS", L"mods"}));
    // The entry that was there and the one for the track, in the same file.
    EXPECT_EQ(ReadListFile(ReadBytes(game / "mods" / "Vantor.dat").value_or("")).entries.size(), 2u);
}

TEST_F(BuildCommand, ListShowsTheEntriesTheModuleUses) {
    // Entry 2 differs from entry 1 just in its slash and names the same file, so entry 1 wins. The
    // last key has no replacement and is ignored. Entries 1 and 3 remain.
    WriteBytes(list, Utf16LittleEndianFile(L"C:\\A|D:\\x\"y\\1|C:/A|D:\\2|\nC:\\B|D:\\3\t|C:\\C"));
    const ToolRun text = RunTool({"list", Argument(list)});
    EXPECT_EQ(text.status, 0);
    // A tab parts key and replacement, so a tab or line end inside a field is shown by its code
    // point and cannot be taken for a separator.
    EXPECT_EQ(text.out, "C:\\A\tD:\\x\"y\\1\n<U+000A>C:\\B\tD:\\3<U+0009>\n");
    const ToolRun json = RunTool({"list", Argument(list), "--json"});
    // Entries keep their number from the list, so the skipped one leaves a gap from 1 to 3.
    // Quotes, backslashes and control characters are escaped as JSON needs.
    EXPECT_EQ(json.out, "[\n  {\"entry\": 1, \"key\": \"C:\\\\A\", \"value\": \"D:\\\\x\\\"y\\\\1\"},\n"
                        "  {\"entry\": 3, \"key\": \"\\u000aC:\\\\B\", \"value\": \"D:\\\\3\\u0009\"}\n]\n");
    WriteBytes(list, "");
    EXPECT_EQ(RunTool({"list", Argument(list), "--json"}).out, "[]\n");
    // 8-bit text reads as garbage: list shows what the module reads, and says why.
    WriteBytes(list, "C:\\A|D:\\B|");
    // Garbled text is a remark here and not a failure: list ends with 0, where check ends with 1
    // for 8-bit text.
    const ToolRun eightBit = RunTool({"list", Argument(list)});
    EXPECT_EQ(eightBit.status, 0);
    EXPECT_NE(eightBit.err.find("as garbled text, as below: it is not UTF-16 with a byte-order mark"),
              std::string::npos)
        << eightBit.err;
}

TEST_F(BuildCommand, HelpAndBadCommands) {
    const ToolRun help = RunTool({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("vantor-dat build --game GAME_DIR --mods MOD_DIR"), std::string::npos);
    EXPECT_NE(help.out.find("vantor-dat check FILE"), std::string::npos);
    // The option may be described just where the platform has a use for it, so the help text and
    // the constant have to agree.
    EXPECT_EQ(help.out.find("--wine") != std::string::npos, PLATFORM_MAPS_THROUGH_WINE);
    // The first element spells out its type, from which the braced ones after it take theirs. In
    // turn: no command, an unknown one, a missing file, one file too many, and a --game that ends
    // the line.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, {"make"}, {"check"}, {"list", "a", "b"}, {"list", "a", "--game"}}) {
        const ToolRun run = RunTool(arguments);
        EXPECT_EQ(run.status, 2) << testing::PrintToString(arguments);
        EXPECT_FALSE(run.err.empty());
    }
}

} // namespace
