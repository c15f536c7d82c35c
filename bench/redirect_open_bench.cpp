// How much the file-open hook costs the game: opens and closes existing files through
// CreateFileW without Vantor.dll and with it, (a) with no redirect list, (b) with a
// 10,000-entry list that does not list them, (c) with that list and the file-open trace on,
// alternating in one run, and prints each ratio to the bare call with its spread.
//
// Run without arguments: lays out a temporary game folder with the module and a copy of
// this program, and runs the copy there (the module's game folder is the executable's).
#include "redirect/create_file_hook.h"
#include "redirect/open_trace.h"
#include "redirect/published_redirect_table.h"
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

constexpr int OPENS_PER_ROUND = 200;
constexpr int ROUNDS = 100;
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

// The given quantile of `values` (0.5: the median).
double Quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(q * double(values.size() - 1) + 0.5)];
}

using Times = std::vector<double>;

// How the module is set up for one kind of round: the redirect list in place or not, the
// trace on or off. The module reads both at each load.
struct Setup {
    const char* label;
    bool list;
    bool trace;
    double goal;
};

constexpr Setup SETUPS[] = {
    {"(a) no redirect list", false, false, 1.01},
    {"(b) 10,000-entry list", true, false, 1.02},
    {"(c) list and trace on", true, true, 2.0},
};

void Configure(const Setup& setup) {
    const std::wstring list = L"MODS\\Vantor.dat", away = L"MODS\\Vantor.dat.away";
    if (setup.list) {
        MoveFileExW(away.c_str(), list.c_str(), MOVEFILE_REPLACE_EXISTING);
    } else {
        MoveFileExW(list.c_str(), away.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    const std::string ini = std::string("[MAIN]\r\nEnabled = 0\r\n[DEBUG]\r\nTraceFileOpens = ") +
                            (setup.trace ? "1" : "0") + "\r\n";
    const HANDLE file =
        CreateFileW(L"MODS\\Vantor.ini", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, ini.data(), static_cast<DWORD>(ini.size()), &written, nullptr);
    CloseHandle(file);
}

// In the game folder: times the opens of each file without the module and with it in each
// setup, round after round, so that every ratio compares times taken side by side.
int Measure(const std::vector<std::wstring>& files) {
    constexpr size_t SETUP_COUNT = std::size(SETUPS);
    // [setup][file]: each round's time without the module, and just after it with the module.
    std::vector<std::vector<Times>> bare(SETUP_COUNT, std::vector<Times>(files.size())), with = bare;
    // A game has Direct3D 9 and DirectInput 8 loaded, as the module loads them: the bare call
    // is measured with them too, so that only the hook makes the difference.
    LoadLibraryW(L"d3d9.dll");
    LoadLibraryW(L"dinput8.dll");
    for (int round = 0; round < ROUNDS; ++round) {
        for (size_t s = 0; s < SETUP_COUNT; ++s) {
            Configure(SETUPS[s]);
            // Bare first in one round, second in the next, so the order favours neither.
            if (round % 2 == 0)
                for (size_t f = 0; f < files.size(); ++f) bare[s][f].push_back(TimeOpens(files[f]));
            const HMODULE module = LoadLibraryW(L"Vantor.dll");
            if (module == nullptr) {
                std::printf("cannot load Vantor.dll: %lu\n", GetLastError());
                return 1;
            }
            for (size_t f = 0; f < files.size(); ++f) with[s][f].push_back(TimeOpens(files[f]));
            FreeLibrary(module);
            if (round % 2 == 1)
                for (size_t f = 0; f < files.size(); ++f) bare[s][f].push_back(TimeOpens(files[f]));
        }
    }
    for (size_t f = 0; f < files.size(); ++f) {
        std::printf("%ls\n", files[f].c_str());
        for (size_t s = 0; s < SETUP_COUNT; ++s) {
            Times ratios;
            for (int round = 0; round < ROUNDS; ++round)
                ratios.push_back(with[s][f][round] / bare[s][f][round]);
            std::printf(
                "  %-22s bare %.2f us, hooked %.2f us per open (fastest rounds): ratio %.3f; per round "
                "median %.3f, middle half %.3f to %.3f (goal <= %.2f)\n",
                SETUPS[s].label, Fastest(bare[s][f]), Fastest(with[s][f]),
                Fastest(with[s][f]) / Fastest(bare[s][f]), Quantile(ratios, 0.5), Quantile(ratios, 0.25),
                Quantile(ratios, 0.75), SETUPS[s].goal);
        }
    }
    std::fflush(stdout);
    return 0;
}

// The hook's own work, in this process: the hook function called directly (the system's
// CreateFileW unhooked behind it) against the bare call, alternating every few opens so that
// both see the same machine. Prints nanoseconds per open over the bare call.
int MeasureHookWork(const std::wstring& file) {
    constexpr int BATCH = 10, BATCHES = 4000;
    const auto timeBatch = [&](auto open) {
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        for (int i = 0; i < BATCH; ++i)
            CloseHandle(
                open(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        QueryPerformanceCounter(&end);
        return Seconds(start, end) * 1e9 / BATCH;
    };
    std::printf("The hook's own work in-process (%d x %d opens, bare and hooked alternating), %ls:\n",
                BATCHES, BATCH, file.c_str());
    for (const Setup& setup : SETUPS) {
        if (setup.list && publishedRedirectTable.Current().Size() == 0) {
            // Keys beside the opened file, none of them for it.
            const std::filesystem::path folder = std::filesystem::path(file).parent_path();
            for (int i = 0; i < LIST_ENTRIES; ++i) {
                std::wstring key = (folder / (L"L" + std::to_wstring(i) + L".BUN")).wstring();
                CharUpperBuffW(key.data(), static_cast<DWORD>(key.size()));
                InsertRedirect(key, L"D:\\MODS\\" + std::to_wstring(i) + L".BUN");
            }
        }
        if (setup.trace) StartOpenTrace(std::filesystem::path(file).parent_path(), L"bench");
        Times differences;
        double bareSum = 0;
        for (int b = 0; b < BATCHES; ++b) {
            const double bare = timeBatch(&CreateFileW);
            const double hooked = timeBatch(&HookedCreateFileW);
            differences.push_back(hooked - bare);
            bareSum += bare;
        }
        StopOpenTrace();
        const double median = Quantile(differences, 0.5);
        const double bareMean = bareSum / BATCHES;
        std::printf(
            "  %-22s %+.0f ns per open (middle half %+.0f to %+.0f): ratio %.4f to the bare %.2f us\n",
            setup.label, median, Quantile(differences, 0.25), Quantile(differences, 0.75),
            (bareMean + median) / bareMean, bareMean / 1000);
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
    // Files named in mixed case and in upper case, as games' folders have them: the lookup
    // key is upper case, the name opened the game's own in either case.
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
    // The measuring copy moves the list aside for the rounds without one.
    WriteBytes(game / L"MODS" / L"Vantor.dat", Utf16LittleEndianFile(list));

    std::wstring commandLine = L"\"" + (game / L"bench.exe").wstring() + L"\" measure \"" +
                               ownFile.wstring() + L"\" \"" + upperFile.wstring() + L"\"";
    std::printf("%d opens and closes per round, %d rounds of each setup; %d entries in the redirect list\n",
                OPENS_PER_ROUND, ROUNDS, LIST_ENTRIES);
    std::fflush(stdout);
    // The module releases the console at attach, so the measuring copy reports through a pipe.
    const ChildRun run = RunChild(commandLine, game);
    std::fwrite(run.output.data(), 1, run.output.size(), stdout);
    const DWORD exitCode = run.started ? run.exitCode : 1;
    MeasureHookWork(ownFile.wstring());
    std::error_code ignored;
    std::filesystem::remove_all(game, ignored);
    std::filesystem::remove_all(upperFolder, ignored);
    return static_cast<int>(exitCode);
}
