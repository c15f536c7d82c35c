// The release zip installed as a player installs it: unpacked into a fresh game folder, the
// module loaded in each way players' loaders load it (a plugin loader that is the game's
// dinput8.dll among them), and used: the menu, a teleport, the settings written back, a
// redirect from a list written by the zip's own vantor-dat, the DirectInput proxies.

#include "standin/game_folder.h"
#include "standin/shot_pixels.h"
#include "support/child_process.h"
#include "support/temp_folder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

// The zip as the test command unpacked it (a CTest fixture), and the version it must carry.
const std::filesystem::path UNPACKED = FromHostPath(VANTOR_RELEASE_UNPACKED);
const std::wstring VERSION = L"" RELEASE_VERSION;

std::vector<std::wstring> FilesBelow(const std::filesystem::path& root) {
    std::vector<std::wstring> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_directory()) files.push_back(entry.path().lexically_relative(root).generic_wstring());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Only what a player needs; no Vantor.dat, since an empty list is not the same as none.
TEST(ReleaseZip, HoldsWhatAPlayerNeeds) {
    EXPECT_EQ(FilesBelow(UNPACKED),
              (std::vector<std::wstring>{L"MODS/Vantor.ini", L"SHA256SUMS", L"Vantor-README.txt",
                                         L"Vantor.asi", L"tools/vantor-dat", L"tools/vantor-dat.exe"}));
    const std::string readme = ReadBytes(UNPACKED / L"Vantor-README.txt").value_or("");
    EXPECT_TRUE(readme.starts_with("Vantor " RELEASE_VERSION "\r\n")) << readme.substr(0, 40);
    size_t bareLineEnds = 0;
    for (size_t i = 0; i < readme.size(); ++i)
        bareLineEnds += readme[i] == '\n' && (i == 0 || readme[i - 1] != '\r');
    EXPECT_EQ(bareLineEnds, 0u);
}

std::wstring VersionText(const std::vector<char>& block, const std::wstring& name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring query = L"\\StringFileInfo\\040904B0\\" + name;
    if (!VerQueryValueW(block.data(), query.c_str(), &value, &length) || length == 0) return L"<none>";
    return std::wstring(static_cast<const wchar_t*>(value), length - 1);
}

// What Windows shows in the files' properties, read back as Windows reads it.
TEST(ReleaseZip, ProgramsCarryTheirVersion) {
    const struct {
        const wchar_t* file;
        const wchar_t* description;
    } programs[] = {{L"Vantor.asi", L"Vantor game add-on module"},
                    {L"tools\\vantor-dat.exe", L"Vantor redirect list tool"}};
    for (const auto& program : programs) {
        SCOPED_TRACE(testing::Message() << program.file);
        const std::wstring path = (UNPACKED / program.file).wstring();
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
        ASSERT_NE(size, 0u) << "no version resource";
        std::vector<char> block(size);
        ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
        EXPECT_EQ(VersionText(block, L"ProductName"), L"Vantor");
        EXPECT_EQ(VersionText(block, L"FileDescription"), program.description);
        EXPECT_EQ(VersionText(block, L"FileVersion"), VERSION);
        EXPECT_EQ(VersionText(block, L"ProductVersion"), VERSION);
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
        const std::wstring numbers = std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." +
                                     std::to_wstring(LOWORD(fixed->dwFileVersionMS)) + L"." +
                                     std::to_wstring(HIWORD(fixed->dwFileVersionLS));
        EXPECT_EQ(numbers, VERSION);
        EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    }
    const ChildRun run = RunChild(L"\"" + (UNPACKED / L"tools\\vantor-dat.exe").wstring() + L"\" --version");
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.output, "vantor-dat " RELEASE_VERSION "\r\n");
}

// Who loads the module: the stand-in itself, by the path an ASI loader found (--module) or as
// the game's own load of Vantor.dll; or a plugin loader that is the game folder's dinput8.dll.
enum class Loader { PathGiven, GamesOwnLoad, Dinput8Loader };

struct Loading {
    const char* name;
    const wchar_t* moduleAt; // where the player put the module, in the game folder
    Loader loader;
};

const Loading LOADINGS[] = {
    {"AsiInGameFolder", L"Vantor.asi", Loader::PathGiven},
    {"AsiInScriptsFolder", L"scripts\\Vantor.asi", Loader::PathGiven},
    {"AsiInPluginsFolder", L"plugins\\Vantor.asi", Loader::PathGiven},
    {"RenamedToDllInGameFolder", L"Vantor.dll", Loader::GamesOwnLoad},
    {"AsiInGameFolderByDinput8Loader", L"Vantor.asi", Loader::Dinput8Loader},
    {"AsiInScriptsFolderByDinput8Loader", L"scripts\\Vantor.asi", Loader::Dinput8Loader},
};

void PrintTo(const Loading& loading, std::ostream* out) { *out << loading.name; }

class InstallFromZip : public testing::TestWithParam<Loading> {};

TEST_P(InstallFromZip, MenuTeleportSettingsAndRedirect) {
    const Loading& loading = GetParam();
    GameFolder game(StandIn::AtGameBase, ModuleFile::None);
    game.AddProbe(L"TRACKS\\L5RA.BUN");
    game.Write(L"TRACKS\\STREAML5RA.BUN", "original track");
    game.Write(L"GamePositions.txt", "300 0 0 0 Docks\r\n200 5 -10 90 Bridge\r\n");
    // Unpacked over the game folder: the zip's folders join the game's own.
    std::filesystem::copy(UNPACKED, game.Path(), std::filesystem::copy_options::recursive);
    if (std::wstring(loading.moduleAt) != L"Vantor.asi") {
        std::filesystem::create_directories((game.Path() / loading.moduleAt).parent_path());
        std::filesystem::rename(game.Path() / L"Vantor.asi", game.Path() / loading.moduleAt);
    }

    // A mod's files laid out as the game's, listed by the zip's own vantor-dat.
    game.Write(L"MyTrack\\TRACKS\\STREAML5RA.BUN", "modded track");
    const ChildRun dat =
        RunChild(L"\"" + (game.Path() / L"tools\\vantor-dat.exe").wstring() + L"\" build --game \"" +
                     game.Path().wstring() + L"\" --mods \"" + (game.Path() / L"MyTrack").wstring() + L"\"",
                 game.Path());
    ASSERT_EQ(dat.exitCode, 0u) << dat.output;
    ASSERT_TRUE(game.Exists(L"MODS\\Vantor.dat"));

    std::vector<std::wstring> options = {L"--edition", L"carbon",   L"--entry-point", L"supported",
                                         L"--state",   L"freeroam", L"--size",        L"640x360"};
    std::optional<GameFolderDllFirst> loaderFirst;
    if (loading.loader == Loader::PathGiven) {
        options.push_back(L"--module");
        options.push_back((game.Path() / loading.moduleAt).wstring());
    } else if (loading.loader == Loader::Dinput8Loader) {
        std::filesystem::copy_file(FromHostPath(LOADER_DOUBLE_DLL), game.Path() / L"dinput8.dll");
        // The game loads the loader, which loads the module.
        options.push_back(L"--module");
        options.push_back(L"dinput8.dll");
        loaderFirst.emplace(L"dinput8");
    }
    const auto session = game.Run(options, "wait\nopen TRACKS\\STREAML5RA.BUN\nshot hidden.png\n"
                                           "key F1\nwait\nshot shown.png\nkey F8\nkey F7\nwait 2\n");
    loaderFirst.reset();
    ASSERT_EQ(session.exitCode, 0u) << session.output;
    ASSERT_EQ(session.FirstOrEmpty("module").Get("loaded"), "true") << session.output;
    // The game's DirectInput (through the loader, from the system's) is the module's proxy.
    const std::string moduleName = std::filesystem::path(loading.moduleAt).filename().string();
    EXPECT_EQ(session.FirstOrEmpty("directinput").Get("origin"), moduleName) << session.output;
    const auto devices = session.All("input_device");
    ASSERT_EQ(devices.size(), 2u) << session.output;
    for (const auto& device : devices) {
        EXPECT_EQ(device.Get("created"), "true") << device.Get("device");
        EXPECT_EQ(device.Get("origin"), moduleName) << device.Get("device");
    }

    const auto hidden = ReadShot(game.Read(L"hidden.png").value_or(""));
    const auto shown = ReadShot(game.Read(L"shown.png").value_or(""));
    ASSERT_TRUE(hidden && shown) << session.output;
    EXPECT_TRUE(ShotsDiffer(*hidden, *shown, ShotArea{0, 0, 200, 120})) << "no menu on F1";

    const auto loaded = session.All("hot_position_loaded");
    ASSERT_EQ(loaded.size(), 1u) << session.output;
    EXPECT_EQ(loaded[0].Get("car"), "[200,5,-10]");
    EXPECT_EQ(session.FirstOrEmpty("file_opened").Get("content"), "modded track");

    // Written back to the game folder's MODS, wherever the module sits: the zip's commented file
    // as it came, but for the one value that changed (F8 selected the second position).
    std::string settings = ReadBytes(UNPACKED / L"MODS" / L"Vantor.ini").value_or("");
    const std::string index = "\r\nCurrentIndex = 0\r\n";
    ASSERT_NE(settings.find(index), std::string::npos) << settings;
    settings.replace(settings.find(index), index.size(), "\r\nCurrentIndex = 1\r\n");
    EXPECT_EQ(game.Read(L"MODS\\Vantor.ini").value_or(""), settings);
    // The log is there too, and its first line names the version.
    const std::string log = game.Read(L"MODS\\Vantor.log").value_or("");
    EXPECT_NE(log.substr(0, log.find('\n')).find("Vantor " RELEASE_VERSION " (built "), std::string::npos)
        << log.substr(0, 200);
    // Nothing beside a module in a subfolder: the game folder is the game executable's.
    const std::filesystem::path moduleFolder = std::filesystem::path(loading.moduleAt).parent_path();
    if (!moduleFolder.empty()) {
        EXPECT_FALSE(game.Exists(moduleFolder / L"MODS"));
    }
}

INSTANTIATE_TEST_SUITE_P(Loaders, InstallFromZip, testing::ValuesIn(LOADINGS),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
