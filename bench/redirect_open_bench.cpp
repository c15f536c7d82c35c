// How much the file-open hook costs the game: opens and closes files through CreateFileW without
// Vantor.dll and with it, alternating in one run, for each kind of open a game makes:
//   (a) no redirect list;
//   (b) a 10,000-entry list of a modded game's paths that has no key ending in the file's name
//       (the name filter sends the open straight on);
//   (c) that list with the file-open trace on;
//   (d) a listed file (the open through the hook, against a bare open of its replacement);
//   (e) an unlisted file whose name many keys end in (the whole lookup runs and finds nothing);
//   (f), (g) as (b) and (d) with the list followed while the game runs (ReloadRedirectList = 1),
//       and no change;
// and prints each ratio to the bare call with its spread. Then, in this process: the hook's own
// time per kind (the real function stubbed out), the hook against the bare call, and what
// following the list costs: the look for a change made by the game's opens (the module's way)
// against a watcher thread making it, one look, and one reading of the list after a change.
//
// Run without arguments: lays out a temporary game folder with the module and a copy of
// this program, and runs the copy there (the module's game folder is the executable's). With
// "in-process", only the measurements in this process.
#include "redirect/create_file_hook.h"
#include "redirect/open_trace.h"
#include "redirect/published_redirect_table.h"
#include "redirect/redirect_list_file.h"
#include "redirect/redirect_list_follower.h"
#include "support/child_process.h"
#include "support/temp_folder.h"
#include "support/utf16_file.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int OPENS_PER_ROUND = 200;
constexpr int ROUNDS = 100;

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

double SecondsSince(LARGE_INTEGER from) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return Seconds(from, now);
}

HANDLE OpenForReading(CreateFileWFunction open, const std::wstring& name) {
    return open(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
}

// Microseconds per open and close of `name`.
double TimeOpens(const std::wstring& name) {
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    for (int i = 0; i < OPENS_PER_ROUND; ++i) {
        const HANDLE file = OpenForReading(&CreateFileW, name);
        if (file == INVALID_HANDLE_VALUE) {
            std::printf("cannot open %ls: %lu\n", name.c_str(), GetLastError());
            ExitProcess(1);
        }
        CloseHandle(file);
    }
    return SecondsSince(start) * 1e6 / OPENS_PER_ROUND;
}

// Other work on the machine only ever adds time: the fastest round is the least disturbed.
double Fastest(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

// The given quantile of `values` (0.5: the median).
double Quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(q * double(values.size() - 1) + 0.5)];
}

using Times = std::vector<double>;

std::wstring Upper(std::wstring text) {
    CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

std::wstring Number(int value, int digits) {
    std::wstring text = std::to_wstring(value);
    return std::wstring(std::max(0, digits - static_cast<int>(text.size())), L'0') + text;
}

// The files the kinds open, relative to the game folder (the measuring copy's current folder)
// or absolute; what a bare open of a listed file opens is its replacement.
struct Files {
    std::wstring own;         // Tracks\L4RA.BUN in the game folder, mixed case
    std::wstring upper;       // an absolute upper-case path elsewhere
    std::wstring listed;      // listed: CARS\CAR_0077\GEOMETRY.BIN
    std::wstring replacement; // its replacement
    std::wstring shared;      // unlisted, but GEOMETRY.BIN ends 150 keys
};

// A modded game's list: 150 cars of 40 files each and 4,000 stream bundles in 16 district
// folders: deep folders, keys sharing long prefixes, 290 file names shared by many keys, and
// replacements in a mod's folder that mirrors the game's.
std::wstring ModdedGameList(const std::filesystem::path& game) {
    static const wchar_t* const CAR_FILES[] = {
        L"GEOMETRY.BIN", L"TEXTURES.BIN", L"SKIN1.BIN",    L"SKIN2.BIN",      L"SKIN3.BIN",    L"SKIN4.BIN",
        L"SKIN5.BIN",    L"VINYLS.BIN",   L"DECALS.BIN",   L"RIMS.BIN",       L"SPOILER.BIN",  L"HOOD.BIN",
        L"ROOF.BIN",     L"EXHAUST.BIN",  L"BODYKIT1.BIN", L"BODYKIT2.BIN",   L"BODYKIT3.BIN", L"MIRRORS.BIN",
        L"LIGHTS.BIN",   L"BRAKES.BIN",   L"INTERIOR.BIN", L"DASH.BIN",       L"ENGINE.BIN",   L"DAMAGE.BIN",
        L"SHADOW.BIN",   L"LOD1.BIN",     L"LOD2.BIN",     L"LOD3.BIN",       L"PHYSICS.BIN",  L"AUDIO.BIN",
        L"ENGINE.ABK",   L"TURBO.ABK",    L"HORN.ABK",     L"ATTRIBUTES.BIN", L"PRESETS.BIN",  L"PAINT.BIN",
        L"GLASS.BIN",    L"TIRES.BIN",    L"PLATES.BIN",   L"CAMERA.BIN",
    };
    const std::wstring gameKey = Upper(game.wstring());
    const std::wstring mod = (game / L"MODS" / L"CarPack").wstring();
    std::wstring list;
    const auto add = [&](const std::wstring& relative) {
        list += gameKey + L"\\" + relative + L"|" + mod + L"\\" + relative + L"|";
    };
    for (int car = 0; car < 150; ++car)
        for (const wchar_t* file : CAR_FILES) add(L"CARS\\CAR_" + Number(car, 4) + L"\\" + file);
    for (int district = 0; district < 4; ++district)
        for (int block = 0; block < 4; ++block)
            for (int stream = 0; stream < 250; ++stream)
                add(L"TRACKS\\ROUTESL5RA\\DISTRICT_" + Number(district, 2) + L"\\BLOCK_" + Number(block, 2) +
                    L"\\STREAML5RA_" + Number(stream, 3) + L".BUN");
    return list;
}

// How the module is set up for one kind of round, and what is opened.
struct Kind {
    const char* label;
    bool list;
    bool trace;
    bool followed;
    enum Target { OWN_FILES, LISTED, SHARED_NAME } target;
    double goal;
};

constexpr Kind KINDS[] = {
    {"(a) no redirect list", false, false, false, Kind::OWN_FILES, 1.01},
    {"(b) 10,000-entry list", true, false, false, Kind::OWN_FILES, 1.02},
    {"(c) list and trace on", true, true, false, Kind::OWN_FILES, 2.0},
    {"(d) a listed file", true, false, false, Kind::LISTED, 1.01},
    {"(e) unlisted, name in keys", true, false, false, Kind::SHARED_NAME, 1.01},
    {"(f) (b), list followed", true, false, true, Kind::OWN_FILES, 1.01},
    {"(g) (d), list followed", true, false, true, Kind::LISTED, 1.01},
};
constexpr size_t KIND_COUNT = std::size(KINDS);

// The names a kind's hooked opens use, and what the bare call opens for each.
std::vector<std::pair<std::wstring, std::wstring>> OpensOf(const Kind& kind, const Files& files) {
    switch (kind.target) {
    case Kind::LISTED:
        return {{files.listed, files.replacement}};
    case Kind::SHARED_NAME:
        return {{files.shared, files.shared}};
    case Kind::OWN_FILES:
        break;
    }
    return {{files.own, files.own}, {files.upper, files.upper}};
}

void Configure(const Kind& kind) {
    const std::wstring list = L"MODS\\Vantor.dat", away = L"MODS\\Vantor.dat.away";
    if (kind.list) {
        MoveFileExW(away.c_str(), list.c_str(), MOVEFILE_REPLACE_EXISTING);
    } else {
        MoveFileExW(list.c_str(), away.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    const std::string ini = std::string("[MAIN]\r\nEnabled = 0\r\n[DEBUG]\r\nTraceFileOpens = ") +
                            (kind.trace ? "1" : "0") +
                            "\r\nReloadRedirectList = " + (kind.followed ? "1" : "0") + "\r\n";
    const HANDLE file =
        CreateFileW(L"MODS\\Vantor.ini", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, ini.data(), static_cast<DWORD>(ini.size()), &written, nullptr);
    CloseHandle(file);
}

// In the game folder: times the opens of each kind without the module and with it, round after
// round, so that every ratio compares times taken side by side.
int Measure(const Files& files) {
    // [kind][open]: each round's time without the module, and just after it with the module.
    std::vector<std::vector<Times>> bare(KIND_COUNT), with(KIND_COUNT);
    for (size_t k = 0; k < KIND_COUNT; ++k)
        bare[k] = with[k] = std::vector<Times>(OpensOf(KINDS[k], files).size());
    // A game has Direct3D 9 and DirectInput 8 loaded, as the module loads them: the bare call
    // is measured with them too, so that only the hook makes the difference.
    LoadLibraryW(L"d3d9.dll");
    LoadLibraryW(L"dinput8.dll");
    for (int round = 0; round < ROUNDS; ++round) {
        for (size_t k = 0; k < KIND_COUNT; ++k) {
            const auto opens = OpensOf(KINDS[k], files);
            Configure(KINDS[k]);
            // Bare first in one round, second in the next, so the order favours neither.
            if (round % 2 == 0)
                for (size_t o = 0; o < opens.size(); ++o) bare[k][o].push_back(TimeOpens(opens[o].second));
            const HMODULE module = LoadLibraryW(L"Vantor.dll");
            if (module == nullptr) {
                std::printf("cannot load Vantor.dll: %lu\n", GetLastError());
                return 1;
            }
            for (size_t o = 0; o < opens.size(); ++o) with[k][o].push_back(TimeOpens(opens[o].first));
            FreeLibrary(module);
            if (round % 2 == 1)
                for (size_t o = 0; o < opens.size(); ++o) bare[k][o].push_back(TimeOpens(opens[o].second));
        }
    }
    for (size_t k = 0; k < KIND_COUNT; ++k) {
        const auto opens = OpensOf(KINDS[k], files);
        for (size_t o = 0; o < opens.size(); ++o) {
            Times ratios;
            for (int round = 0; round < ROUNDS; ++round)
                ratios.push_back(with[k][o][round] / bare[k][o][round]);
            std::printf("  %-28s %ls\n", KINDS[k].label, opens[o].first.c_str());
            std::printf(
                "  %-28s bare %.2f us, hooked %.2f us per open (fastest rounds): ratio %.3f; per round "
                "median %.3f, middle half %.3f to %.3f, p90 %.3f (goal <= %.2f)\n",
                "", Fastest(bare[k][o]), Fastest(with[k][o]), Fastest(with[k][o]) / Fastest(bare[k][o]),
                Quantile(ratios, 0.5), Quantile(ratios, 0.25), Quantile(ratios, 0.75), Quantile(ratios, 0.9),
                KINDS[k].goal);
        }
    }
    std::fflush(stdout);
    return 0;
}

// Stands in for the system's CreateFileW: the hook's own work alone is timed.
HANDLE WINAPI NoOpen(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
    return INVALID_HANDLE_VALUE;
}

// Sets the module's state in this process for a kind; the list, once read, stays (and once
// followed, stays followed: the followed kinds come last).
void PrepareInProcess(const Kind& kind, const std::filesystem::path& list) {
    static bool read = false, followed = false;
    static RedirectListStamp stamp;
    if (kind.list && !read) {
        stamp = ReadRedirectListFile(list);
        read = true;
    }
    if (kind.followed && !followed) {
        FollowRedirectList(list, stamp);
        followed = true;
    }
}

// In this process, the hook function called directly (the system's CreateFileW unhooked behind
// it), per kind: (1) its own time with the real function stubbed out, per call in nanoseconds;
// (2) against the bare call, alternating every few opens so that both see the same machine.
int MeasureHookWork(const std::filesystem::path& game, const Files& files) {
    constexpr int BATCH = 10, BATCHES = 4000, STUBBED_BATCHES = 20000;
    const std::filesystem::path list = game / L"MODS" / L"Vantor.dat";
    SetCurrentDirectoryW(game.c_str());
    const auto timeBatch = [&](CreateFileWFunction open, const std::wstring& name) {
        LARGE_INTEGER start;
        QueryPerformanceCounter(&start);
        for (int i = 0; i < BATCH; ++i) CloseHandle(OpenForReading(open, name));
        return SecondsSince(start) * 1e9 / BATCH;
    };
    const auto timeCalls = [&](auto call) {
        LARGE_INTEGER start;
        QueryPerformanceCounter(&start);
        for (int i = 0; i < BATCH; ++i) call();
        return SecondsSince(start) * 1e9 / BATCH;
    };
    std::printf("The hook's own work in-process, in ns per open: (1) the real function stubbed out (%d x %d "
                "calls); (2) against the bare call, alternating (%d x %d opens each):\n",
                STUBBED_BATCHES, BATCH, BATCHES, BATCH);
    for (const Kind& kind : KINDS) {
        if (kind.trace) StartOpenTrace(game, L"bench");
        PrepareInProcess(kind, list);
        for (const auto& [hooked, bareName] : OpensOf(kind, files)) {
            realCreateFileW = &NoOpen;
            Times own, absolute;
            for (int b = 0; b < STUBBED_BATCHES; ++b) {
                own.push_back(timeCalls([&] { OpenForReading(&HookedCreateFileW, hooked); }));
                absolute.push_back(timeCalls([&] {
                    wchar_t path[MAX_PATH];
                    GetFullPathNameW(hooked.c_str(), MAX_PATH, path, nullptr);
                }));
            }
            realCreateFileW = &CreateFileW;
            Times differences;
            double bareSum = 0;
            for (int b = 0; b < BATCHES; ++b) {
                const double bare = timeBatch(&CreateFileW, bareName);
                differences.push_back(timeBatch(&HookedCreateFileW, hooked) - bare);
                bareSum += bare;
            }
            const double median = Quantile(differences, 0.5), bareMean = bareSum / BATCHES;
            // The system's absolute form of the name is part of a whole lookup's time.
            std::printf(
                "  %-28s %ls\n  %-28s (1) %.0f ns (p90 %.0f; the system's absolute path of the name "
                "alone %.0f ns); (2) %+.0f ns (middle half %+.0f to %+.0f, p90 %+.0f): ratio %.4f to the "
                "bare %.2f us\n",
                kind.label, hooked.c_str(), "", Quantile(own, 0.5), Quantile(own, 0.9),
                Quantile(absolute, 0.5), median, Quantile(differences, 0.25), Quantile(differences, 0.75),
                Quantile(differences, 0.9), (bareMean + median) / bareMean, bareMean / 1000);
        }
        if (kind.trace) StopOpenTrace();
    }
    std::fflush(stdout);
    return 0;
}

// What following the list costs, in this process (the list followed by then): the look for a
// change made by the opens themselves, at most every REDIRECT_LIST_CHECK_MS (the module's way),
// against a watcher thread that makes every look, so that no open does; a look that finds no
// change; and a reading of the list after a change (what the one open that finds it pays).
void MeasureFollowing(const std::filesystem::path& game, const Files& files) {
    constexpr int BATCH = 10, BATCHES = 4000, LOOKS = 40, READINGS = 15;
    const auto timeBatch = [&](CreateFileWFunction open, const std::wstring& name) {
        LARGE_INTEGER start;
        QueryPerformanceCounter(&start);
        for (int i = 0; i < BATCH; ++i) CloseHandle(OpenForReading(open, name));
        return SecondsSince(start) * 1e9 / BATCH;
    };
    std::printf("Following the list (a look at most every %u ms), %ls:\n", REDIRECT_LIST_CHECK_MS,
                files.listed.c_str());
    for (const bool watcher : {false, true, false, true}) {
        std::atomic<bool> stop{false};
        std::thread looker;
        if (watcher)
            looker = std::thread([&] {
                while (!stop) {
                    CheckRedirectListWhenDue();
                    Sleep(5);
                }
            });
        Times differences;
        double bareSum = 0;
        for (int b = 0; b < BATCHES; ++b) {
            const double bare = timeBatch(&CreateFileW, files.replacement);
            differences.push_back(timeBatch(&HookedCreateFileW, files.listed) - bare);
            bareSum += bare;
        }
        stop = true;
        if (looker.joinable()) looker.join();
        const double median = Quantile(differences, 0.5), bareMean = bareSum / BATCHES;
        std::printf("  %-44s %+.0f ns per open (middle half %+.0f to %+.0f, p90 %+.0f): ratio %.4f\n",
                    watcher ? "looks made by a watcher thread:" : "looks made by the opens (the module's):",
                    median, Quantile(differences, 0.25), Quantile(differences, 0.75),
                    Quantile(differences, 0.9), (bareMean + median) / bareMean);
    }

    // One look each time one is due; the list unchanged.
    Times looks;
    // The tick count the looks are timed by may lag the clock by a tick or two.
    constexpr DWORD DUE = REDIRECT_LIST_CHECK_MS + 50;
    for (int i = 0; i < LOOKS; ++i) {
        Sleep(DUE);
        LARGE_INTEGER start;
        QueryPerformanceCounter(&start);
        CheckRedirectListWhenDue();
        looks.push_back(SecondsSince(start) * 1e6);
    }
    std::printf("  a look that finds no change: %.1f us (p90 %.1f), every %u ms: %.4f %% of one thread\n",
                Quantile(looks, 0.5), Quantile(looks, 0.9), REDIRECT_LIST_CHECK_MS,
                Quantile(looks, 0.5) / (REDIRECT_LIST_CHECK_MS * 10.0));

    // A change to read: the list's time set back by a second each time, so that it has settled.
    const std::filesystem::path list = game / L"MODS" / L"Vantor.dat";
    Times readings;
    for (int i = 0; i < READINGS; ++i) {
        const HANDLE file =
            CreateFileW(list.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, 0, nullptr);
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        ULARGE_INTEGER earlier{{now.dwLowDateTime, now.dwHighDateTime}};
        earlier.QuadPart -= (i + 2) * 10000000ull;
        const FILETIME written{earlier.LowPart, earlier.HighPart};
        SetFileTime(file, nullptr, nullptr, &written);
        CloseHandle(file);
        Sleep(DUE);
        const RedirectTable* before = &publishedRedirectTable.Current();
        LARGE_INTEGER start;
        QueryPerformanceCounter(&start);
        CheckRedirectListWhenDue();
        const double milliseconds = SecondsSince(start) * 1e3;
        if (&publishedRedirectTable.Current() != before) readings.push_back(milliseconds);
    }
    if (readings.empty()) {
        std::printf("  the changed list was never read again\n");
    } else {
        std::printf("  the look that reads the changed 10,000-entry list again (and frees the table replaced "
                    "before): %.2f ms (p90 %.2f, %zu of %d readings)\n",
                    Quantile(readings, 0.5), Quantile(readings, 0.9), readings.size(), READINGS);
    }
    std::fflush(stdout);
}

std::filesystem::path TempFolderPath() {
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    return std::filesystem::path(base) / (L"vantor-bench-" + std::to_wstring(GetCurrentProcessId()));
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 7 && std::wstring(argv[1]) == L"measure")
        return Measure({argv[2], argv[3], argv[4], argv[5], argv[6]});

    const std::filesystem::path game = TempFolderPath();
    // Files named in mixed case and in upper case, as games' folders have them: the lookup
    // key is upper case, the name opened the game's own in either case.
    const std::filesystem::path upperFolder = L"C:\\VANTOR-BENCH-" + std::to_wstring(GetCurrentProcessId());
    // Wine hands out process ids again: a folder an ended run left behind is another run's.
    std::error_code ignored;
    std::filesystem::remove_all(game, ignored);
    std::filesystem::remove_all(upperFolder, ignored);
    std::filesystem::create_directories(game);
    std::filesystem::copy_file(FromHostPath(VANTOR_DLL), game / L"Vantor.dll");
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::filesystem::copy_file(self, game / L"bench.exe");

    Files files;
    files.own = (game / L"Tracks" / L"L4RA.BUN").wstring();
    files.upper = (upperFolder / L"TRACKS" / L"L4RA.BUN").wstring();
    files.listed = L"CARS\\CAR_0077\\GEOMETRY.BIN";
    files.replacement = (game / L"MODS" / L"CarPack" / files.listed).wstring();
    files.shared = L"CARS\\CAR_UNLISTED\\GEOMETRY.BIN";
    for (const std::wstring& file :
         {files.own, files.upper, files.replacement, (game / files.shared).wstring()})
        WriteBytes(file, "track");
    // The measuring copy moves the list aside for the rounds without one.
    WriteBytes(game / L"MODS" / L"Vantor.dat", Utf16LittleEndianFile(ModdedGameList(game)));

    std::wstring commandLine = L"\"" + (game / L"bench.exe").wstring() + L"\" measure";
    for (const std::wstring& file : {files.own, files.upper, files.listed, files.replacement, files.shared})
        commandLine += L" \"" + file + L"\"";
    std::printf(
        "%d opens and closes per round, %d rounds of each kind; 10,000 entries in the redirect list\n",
        OPENS_PER_ROUND, ROUNDS);
    std::fflush(stdout);
    // The module releases the console at attach, so the measuring copy reports through a pipe.
    DWORD exitCode = 0;
    if (argc != 2 || std::wstring(argv[1]) != L"in-process") {
        const ChildRun run = RunChild(commandLine, game);
        std::fwrite(run.output.data(), 1, run.output.size(), stdout);
        exitCode = run.started ? run.exitCode : 1;
    }
    MeasureHookWork(game, files);
    MeasureFollowing(game, files);
    SetCurrentDirectoryW(game.parent_path().c_str());
    std::filesystem::remove_all(game, ignored);
    std::filesystem::remove_all(upperFolder, ignored);
    return static_cast<int>(exitCode);
}
