// How much the file-open redirection costs: opens and closes an existing file through
// CreateFileW with Vantor.dll attached (and a 10,000-entry redirect list) and without it,
// alternating in one run, and prints the ratio of the per-open times.
//
// Run without arguments: lays out a temporary game folder with the module and a copy of
// this program, and runs the copy there (the module's game folder is the executable's).
#include "support/child_process.h"
#include "support/temp_folder.h"
#include "support/utf16_file.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int OPENS_PER_ROUND = 500;
constexpr int ROUNDS = 60;
constexpr int LIST_ENTRIES = 10000;

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

// Microseconds per open and close of `name`.
double TimeOpens(const std::wstring& name) {
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    for (int i = 0; i < OPENS_PER_ROUND; ++i) {
        const HANDLE file =
            CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            std::printf("cannot open the file: %lu\n", GetLastError());
            ExitProcess(1);
        }
        CloseHandle(file);
    }
    QueryPerformanceCounter(&end);
    return Seconds(start, end) * 1e6 / OPENS_PER_ROUND;
}

// Other work on the machine only ever adds time: the fastest round is the least disturbed.
double Fastest(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

// In the game folder: times the opens of each file with and without the module.
int Measure(const std::vector<std::wstring>& files) {
    // The module opens every file under its upper-case name; where the name on disk differs
    // in case, Wine's file system has to search each folder for it. Opening the upper-case
    // name without the module tells that cost from the module's own.
    std::vector<std::wstring> upperFiles;
    for (std::wstring file : files) {
        CharUpperBuffW(file.data(), static_cast<DWORD>(file.size()));
        upperFiles.push_back(file);
    }
    std::vector<std::vector<double>> without(files.size()), upperWithout(files.size()), with(files.size());
    for (int round = 0; round < ROUNDS; ++round) {
        for (size_t f = 0; f < files.size(); ++f) {
            without[f].push_back(TimeOpens(files[f]));
            upperWithout[f].push_back(TimeOpens(upperFiles[f]));
        }
        const HMODULE module = LoadLibraryW(L"Vantor.dll");
        if (module == nullptr) {
            std::printf("cannot load Vantor.dll: %lu\n", GetLastError());
            return 1;
        }
        for (size_t f = 0; f < files.size(); ++f) with[f].push_back(TimeOpens(files[f]));
        FreeLibrary(module);
    }
    for (size_t f = 0; f < files.size(); ++f) {
        const double before = Fastest(without[f]);
        const double upperBefore = Fastest(upperWithout[f]);
        const double after = Fastest(with[f]);
        std::printf("%ls\n  without the module %.2f us per open, with it %.2f us: ratio %.3f\n"
                    "  the upper-case name without the module %.2f us: ratio %.3f\n",
                    files[f].c_str(), before, after, after / before, upperBefore, after / upperBefore);
    }
    std::fflush(stdout);
    return 0;
}

std::filesystem::path TempFolderPath() {
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    return std::filesystem::path(base) / (L"vantor-bench-" + std::to_wstring(GetCurrentProcessId()));
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc >= 3 && std::wstring(argv[1]) == L"measure") return Measure({argv + 2, argv + argc});

    const std::filesystem::path game = TempFolderPath();
    // A folder whose name is upper case on disk too, as a game's folders often are: the
    // system then finds the module's upper-case name without a case-insensitive search.
    const std::filesystem::path upperFolder = L"C:\\VANTOR-BENCH-" + std::to_wstring(GetCurrentProcessId());
    std::filesystem::create_directories(game);
    std::filesystem::copy_file(FromHostPath(VANTOR_DLL), game / L"Vantor.dll");
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::filesystem::copy_file(self, game / L"bench.exe");

    const std::filesystem::path ownFile = game / L"Tracks" / L"L4RA.BUN";
    const std::filesystem::path upperFile = upperFolder / L"TRACKS" / L"L4RA.BUN";
    WriteBytes(ownFile, "track");
    WriteBytes(upperFile, "track");

    // Entries around the opened names in path order, none of them for the opened files.
    std::wstring list;
    for (int i = 0; i < LIST_ENTRIES; ++i) {
        const std::wstring number = std::to_wstring(i);
        const std::filesystem::path& beside = i % 2 ? ownFile : upperFile;
        std::wstring key = beside.parent_path().wstring() + L"\\L" + number + L".BUN";
        CharUpperBuffW(key.data(), static_cast<DWORD>(key.size()));
        list += key + L"|D:\\MODS\\" + number + L".BUN|";
    }
    WriteBytes(game / L"MODS" / L"Vantor.dat", Utf16LittleEndianFile(list));
    // The track file makes the folder look like a game edition: no adapter, no version box.
    WriteBytes(game / L"MODS" / L"Vantor.ini", "[MAIN]\r\nEnabled = 0\r\n");

    std::wstring commandLine = L"\"" + (game / L"bench.exe").wstring() + L"\" measure \"" +
                               ownFile.wstring() + L"\" \"" + upperFile.wstring() + L"\"";
    std::printf("%d opens and closes per round, %d rounds, fastest round; %d entries in the redirect list\n",
                OPENS_PER_ROUND, ROUNDS, LIST_ENTRIES);
    std::fflush(stdout);
    // The module releases the console at attach, so the measuring copy reports through a pipe.
    const ChildRun run = RunChild(commandLine, game);
    std::fwrite(run.output.data(), 1, run.output.size(), stdout);
    const DWORD exitCode = run.started ? run.exitCode : 1;
    std::error_code ignored;
    std::filesystem::remove_all(game, ignored);
    std::filesystem::remove_all(upperFolder, ignored);
    return static_cast<int>(exitCode);
}
