// The real module in a real (Wine) process: loaded and unloaded by a host in a temporary
// game folder, its settings file checked byte for byte. The module's entry point is also linked
// into this test, to be called where no loader would call it.
#include "base/module_log.h"
#include "games/module_state.h"
#include "support/child_process.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <iostream>

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);

namespace {

const std::filesystem::path moduleFile = FromHostPath(VANTOR_DLL);
const std::filesystem::path hostFile = FromHostPath(DLL_HOST_EXE);
const std::filesystem::path bareHostFile = FromHostPath(BARE_HOST_EXE);
const std::filesystem::path exitHostFile = FromHostPath(EXIT_HOST_EXE);

// The test scripts say where the Windows programs run: in the emulated guest each process
// start costs seconds, natively a tenth of one.
bool InEmulatedGuest() {
    const char* path = std::getenv("VANTOR_WINDOWS_PATH");
    return path != nullptr && std::string(path) == "guest";
}

const std::string DEFAULT_SETTINGS =
    "[MAIN]\r\nEnabled = 1\r\nValidateEXE = 1\r\nCurrentIndex = 0\r\n"
    "PositionsFilePath = GamePositions.txt\r\nSkipFE = 0\r\nWindowed = 0\r\n[UI]\r\n"
    "FontSize1 = 14\r\nFontSize2 = 32\r\n";

class ModuleTest : public testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::copy_file(moduleFile, game / L"Vantor.dll");
        std::filesystem::copy_file(hostFile, game / L"game.exe");
    }

    // Runs the host to its end; a host that hangs (a message box nobody answers) fails.
    DWORD RunGame() {
        std::wstring commandLine = L"\"" + (game / L"game.exe").wstring() + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            game.path().c_str(), &startup, &process)) {
            ADD_FAILURE() << "cannot start the host: " << GetLastError();
            return ~0u;
        }
        DWORD exitCode = ~0u;
        if (WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0) {
            GetExitCodeProcess(process.hProcess, &exitCode);
        } else {
            ADD_FAILURE() << "the host did not end (a message box?)";
            TerminateProcess(process.hProcess, 1);
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return exitCode;
    }

    std::filesystem::path ini() const { return game / L"MODS" / L"Vantor.ini"; }

    TempFolder game;
};

TEST_F(ModuleTest, WritesDefaultSettingsAtDetach) {
    std::filesystem::create_directory(game / L"MODS");
    ASSERT_EQ(RunGame(), 0u);
    EXPECT_EQ(ReadBytes(ini()), DEFAULT_SETTINGS);
    EXPECT_FALSE(std::filesystem::exists(game / L"MODS" / L"Vantor.ini.tmp"));
}

// A crash or a kill during a save leaves the save's temporary file beside the file it saves: the
// next start names it in the log and removes it. Other files are left alone.
TEST_F(ModuleTest, LeftoversOfCutSavesAreRemovedAndLogged) {
    WriteBytes(ini(), "[MAIN]\r\nEnabled = 0\r\n");
    const std::filesystem::path leftovers[] = {game / L"MODS" / L"Vantor.ini.vantor-123-4.tmp",
                                               game / L"GamePositions.txt.vantor-77-0.tmp"};
    const std::filesystem::path kept[] = {game / L"MODS" / L"Vantor.ini.vantor-notes.tmp",
                                          game / L"MODS" / L"Other.ini.vantor-1-1.tmp",
                                          game / L"GamePositions.txt"};
    for (const auto& file : leftovers) WriteBytes(file, "cut");
    for (const auto& file : kept) WriteBytes(file, "mine");
    ASSERT_EQ(RunGame(), 0u);
    for (const auto& file : leftovers) EXPECT_FALSE(std::filesystem::exists(file)) << file;
    for (const auto& file : kept) EXPECT_EQ(ReadBytes(file), "mine") << file;

    const std::string log = ReadBytes(game / L"MODS" / L"Vantor.log").value_or("");
    EXPECT_NE(log.find("Vantor.ini.vantor-123-4.tmp, a temporary file left by a save that was cut short\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(
        log.find(" Removed GamePositions.txt.vantor-77-0.tmp, a temporary file left by a save that was cut "
                 "short\r\n"),
        std::string::npos)
        << log;
    EXPECT_EQ(log.find("notes"), std::string::npos) << log;
}

// A real start and exit, in the log: what started from where, and how it ended.
TEST_F(ModuleTest, TheLogFollowsAStartAndAnExit) {
    std::filesystem::create_directory(game / L"MODS");
    WriteBytes(game / L"MODS" / L"Vantor.log", "the previous run");
    ASSERT_EQ(RunGame(), 0u);
    EXPECT_EQ(ReadBytes(game / L"MODS" / L"Vantor.log.1"), "the previous run");
    const std::string log = ReadBytes(game / L"MODS" / L"Vantor.log").value_or("");
    for (const char* text :
         {" Vantor ", "\\Vantor.dll\r\n", " Game executable ", "\\game.exe, whose entry point 0x",
          " The game's current folder is ", " No settings file ",
          "Vantor.ini: every setting has its default\r\n", " No edition found in ",
          ", which holds none of gameplay.dll, TRACKS\\L4RA.BUN, TRACKS\\L2RA.BUN, "
          "TRACKS\\L5RA.BUN, TRACKS\\L6R_FE.BUN, TRACKS\\L8R_MW2.BUN: only file redirection runs",
          " Redirect list ", "Vantor.dat not read, so no file is redirected: ",
          " Hooked CreateFileW: the game's file opens pass through the redirect list\r\n",
          " At exit: the hooks are removed\r\n", "Vantor.ini, the file replaced in one step\r\n",
          " Vantor stopped\r\n"})
        EXPECT_NE(log.find(text), std::string::npos) << text << " in\n" << log;
    EXPECT_EQ(log.find("trace"), std::string::npos) << log;
}

// An unload is the whole detach: the module closes its log and its trace, and the game can
// open them at once.
TEST_F(ModuleTest, AnUnloadClosesTheLogAndTheTrace) {
    WriteBytes(ini(), "[DEBUG]\r\nTraceFileOpens = 1\r\n");
    const ChildRun run = RunChild(L"\"" + (game / L"game.exe").wstring() + L"\"", game.path(), 0, 30000);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.output,
              "loaded 1\r\nunloaded 1\r\nMODS\\Vantor.log held 0\r\nMODS\\Vantor-opens.log held 0\r\n");
}

// An ASI loader loads the module into every program started from the game folder (a settings
// tool, a launcher): where such a program holds none of the game's memory, the edition's patch
// is left out and said so, and the program starts.
TEST_F(ModuleTest, AProgramWithoutTheGamesMemoryStarts) {
    std::filesystem::copy_file(bareHostFile, game / L"game.exe",
                               std::filesystem::copy_options::overwrite_existing);
    WriteBytes(game / L"TRACKS" / L"L5RA.BUN", "track");
    WriteBytes(ini(), "[MAIN]\r\nValidateEXE = 0\r\nSkipFE = 1\r\n");
    ASSERT_EQ(RunGame(), 0u);
    const std::string log = ReadBytes(game / L"MODS" / L"Vantor.log").value_or("");
    for (const char* text :
         {" Edition Carbon, recognised by its file TRACKS\\L5RA.BUN\r\n",
          " Game patch left out: the game's memory at 0x00A9E620 cannot be set to 0x00000001: ",
          " Game patch left out: the game's code at 0x0089584B cannot be set to the byte 0xEB: ",
          " Vantor stopped\r\n"})
        EXPECT_NE(log.find(text), std::string::npos) << text << " in\n" << log;
}

TEST_F(ModuleTest, WithoutModsFolderWritesNothingAndReportsNothing) {
    ASSERT_EQ(RunGame(), 0u);
    EXPECT_FALSE(std::filesystem::exists(game / L"MODS"));
}

// The settings go back into the player's file: only the values the module reads otherwise than
// written change, where it read them (a key's first line, a section met twice as one); odd
// spacing, comments, duplicates, other sections and the order stay; the keys the file lacks
// follow the last key of MAIN's first part.
TEST_F(ModuleTest, LoadedValuesAndForeignContentSurviveTheRewrite) {
    WriteBytes(
        ini(),
        "; my settings\r\n[MAIN]\r\nEnabled=0\r\nCurrentIndex = -3 ; last spot\r\n"
        "PositionsFilePath = 'D:\\Spots\\mine.txt'\r\nWindowed = true\r\nNote = keep me\r\n"
        "CurrentIndex = 9\r\n\r\n[UI]\r\nFontSize1 = 65\r\nFontSize2   =7\r\n[Other]\r\nx = \"quoted\"\r\n"
        "[main]\r\nSkipFE = 1\r\n[MAIN]\r\nValidateEXE = 0 // checked by hand\r\n");
    ASSERT_EQ(RunGame(), 0u);
    EXPECT_EQ(
        ReadBytes(ini()),
        "; my settings\r\n[MAIN]\r\nEnabled=0\r\nCurrentIndex = -3 ; last spot\r\n"
        "PositionsFilePath = 'D:\\Spots\\mine.txt'\r\nWindowed = 0\r\nNote = keep me\r\nCurrentIndex = 9\r\n"
        "SkipFE = 0\r\n\r\n[UI]\r\nFontSize1 = 14\r\nFontSize2   =7\r\n[Other]\r\nx = "
        "\"quoted\"\r\n[main]\r\n"
        "SkipFE = 1\r\n[MAIN]\r\nValidateEXE = 0 // checked by hand\r\n");
}

// A game exits with threads still opening files, the trace on: each open also writes a line
// under the trace's lock, and long paths (about 1,500 characters, through folders) make that
// write a long one. Windows ends the threads
// wherever they are (inside the module too) before the module's detach runs. Every exit ends,
// each well within its limit, and saves the settings; an exit that overruns is ended and
// counted as a hang.
TEST(ProcessExit, EndsWhileThreadsOpenFiles) {
    const bool guest = InEmulatedGuest();
    const int exits = guest ? 40 : 300;
    const DWORD limitMilliseconds = guest ? 180000 : 30000;
    constexpr int MAX_HANGS = 3; // enough to tell; each costs the whole limit
    TempFolder game;
    std::filesystem::copy_file(moduleFile, game / L"Vantor.dll");
    std::filesystem::copy_file(exitHostFile, game / L"game.exe");
    const std::filesystem::path ini = game / L"MODS" / L"Vantor.ini";
    const std::string traced = "[DEBUG]\r\nTraceFileOpens = 1\r\n";
    const std::wstring commandLine = L"\"" + (game / L"game.exe").wstring() + L"\" 32 1000 1500";

    int hangs = 0, failures = 0;
    std::chrono::duration<double> longest{0};
    const auto started = std::chrono::steady_clock::now();
    int run = 0;
    for (; run < exits && hangs < MAX_HANGS && failures < MAX_HANGS; ++run) {
        WriteBytes(ini, traced);
        const auto before = std::chrono::steady_clock::now();
        const ChildRun exit = RunChild(commandLine, game.path(), 0, limitMilliseconds);
        longest = std::max<std::chrono::duration<double>>(longest, std::chrono::steady_clock::now() - before);
        ASSERT_TRUE(exit.started) << exit.output;
        const std::string log = ReadBytes(game / L"MODS" / L"Vantor.log").value_or("");
        const std::string logEnd = log.substr(log.size() > 300 ? log.size() - 300 : 0);
        if (!exit.ended) {
            ++hangs;
            ADD_FAILURE() << "exit " << run << " did not end within " << limitMilliseconds / 1000
                          << " s; the log ends " << logEnd;
            continue;
        }
        // Saved: the file has the keys it did not hold.
        const std::string saved = ReadBytes(ini).value_or("");
        if (exit.exitCode != 0 || !saved.starts_with(traced) ||
            saved.find("[MAIN]\r\n") == std::string::npos ||
            saved.find("FontSize2 = 32\r\n") == std::string::npos || !log.ends_with(" Vantor stopped\r\n")) {
            ++failures;
            ADD_FAILURE() << "exit " << run << ": code " << exit.exitCode << ", output " << exit.output
                          << ", settings " << saved << ", log ends " << logEnd;
        }
    }
    const std::chrono::duration<double> total = std::chrono::steady_clock::now() - started;
    std::cout << run << " exits in " << total.count() << " s, the longest " << longest.count() << " s, "
              << hangs << " hung\n";
    EXPECT_EQ(hangs, 0);
    EXPECT_EQ(failures, 0);
}

// A detach that arrives without an attach refuses and does nothing: the settings it would save
// stay unwritten. The runtime's own entry code answers such a detach before the module's entry
// point runs, so this calls the module's entry point directly.
TEST(ModuleEntryTest, DetachWithoutAttachReturnsFalseAndWritesNothing) {
    TempFolder game;
    std::filesystem::create_directory(game / L"MODS");
    const std::filesystem::path ini = game / L"MODS" / L"Vantor.ini";
    activeSettings = std::make_unique<Settings>();
    activeSettings->Load(ini.wstring());
    ASSERT_FALSE(moduleAttached);

    EXPECT_EQ(DllMain(GetModuleHandleW(nullptr), DLL_PROCESS_DETACH, nullptr), FALSE);
    EXPECT_FALSE(std::filesystem::exists(ini));
    EXPECT_FALSE(moduleAttached);
    activeSettings.reset();
}

// The log facility in this process.
class ModuleLogTest : public testing::Test {
  protected:
    void SetUp() override { std::filesystem::create_directory(mods); }
    void TearDown() override { StopModuleLog(); }
    std::string Log(const wchar_t* name = L"Vantor.log") const { return ReadBytes(mods / name).value_or(""); }

    TempFolder game;
    const std::filesystem::path mods = game / L"MODS";
};

TEST_F(ModuleLogTest, OneStampedUtf8LinePerEventAndThePreviousRunKept) {
    StartModuleLog(mods);
    LogLine(L"first run %d", 1);
    StartModuleLog(mods);
    LogLine(L"caf\u00e9 %ls, %lu", L"\u20ac line\r\nend", 7ul);
    StopModuleLog();
    LogLine(L"after the stop");
    EXPECT_FALSE(ModuleLogActive());

    const std::string previous = Log(L"Vantor.log.1");
    ASSERT_EQ(previous.size(), std::string("YYYY-MM-DD HH:MM:SS.mmm first run 1\r\n").size()) << previous;
    EXPECT_EQ(previous.substr(23), " first run 1\r\n");
    EXPECT_EQ(previous[4], '-');
    EXPECT_EQ(previous[13], ':');
    EXPECT_EQ(previous[19], '.');
    const std::string log = Log();
    EXPECT_EQ(log.substr(23), " caf\xc3\xa9 \xe2\x82\xac line  end, 7\r\n") << log;
}

TEST_F(ModuleLogTest, StopsWithOneLineAtTheCap) {
    StartModuleLog(mods);
    const std::wstring text(1000, L'x');
    for (int i = 0; i < 2000 && ModuleLogActive(); ++i) LogLine(L"%d %ls", i, text.c_str());
    EXPECT_FALSE(ModuleLogActive());
    const std::string log = Log();
    EXPECT_LE(log.size(), MAX_MODULE_LOG_BYTES);
    EXPECT_GT(log.size(), MAX_MODULE_LOG_BYTES - 1100);
    EXPECT_TRUE(log.ends_with("\r\nThe log stops here: it has reached its limit of 1 MiB\r\n"))
        << log.substr(log.size() - 100);
}

TEST_F(ModuleLogTest, NoLogWithoutTheModsFolder) {
    StartModuleLog(game / L"NOMODS");
    LogLine(L"nowhere");
    EXPECT_FALSE(ModuleLogActive());
    EXPECT_FALSE(std::filesystem::exists(game / L"NOMODS"));
}

// The module mapped without running its entry point, to read its headers.
class MappedModule {
  public:
    explicit MappedModule(const std::filesystem::path& file)
        : module_(LoadLibraryExW(file.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES)) {}
    ~MappedModule() {
        if (module_) FreeLibrary(module_);
    }
    const BYTE* image() const { return reinterpret_cast<const BYTE*>(module_); }
    const IMAGE_NT_HEADERS32* headers() const {
        return reinterpret_cast<const IMAGE_NT_HEADERS32*>(
            image() + reinterpret_cast<const IMAGE_DOS_HEADER*>(image())->e_lfanew);
    }
    HMODULE handle() const { return module_; }

  private:
    HMODULE module_;
};

TEST(ModuleImageTest, ExportsNothing) {
    TempFolder folder;
    std::filesystem::copy_file(moduleFile, folder / L"Vantor.dll");
    MappedModule mapped(folder / L"Vantor.dll");
    ASSERT_NE(mapped.handle(), nullptr);
    const IMAGE_NT_HEADERS32* headers = mapped.headers();
    EXPECT_EQ(headers->FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
    EXPECT_TRUE(headers->FileHeader.Characteristics & IMAGE_FILE_DLL);
    const IMAGE_DATA_DIRECTORY& directory =
        headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (directory.VirtualAddress != 0 && directory.Size != 0) {
        auto exports =
            reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(mapped.image() + directory.VirtualAddress);
        EXPECT_EQ(exports->NumberOfFunctions, 0u);
        EXPECT_EQ(exports->NumberOfNames, 0u);
    }
}

} // namespace
