// What big lists cost at start: loads Vantor.dll as the game's loader does (LoadLibrary, which
// runs the module's attach) in a game folder with a 10,000-entry positions list and a
// 10,000-entry redirect list, and in the same folder with neither, in alternating rounds in one
// run, and prints the medians, their spread and the ratio (goal: at most 1.5), and what each list
// adds alone.
//
// Run without arguments: lays out a temporary game folder (a Carbon edition, so the adapter
// loads the positions list) with the module and a copy of this program, and runs the copy
// there (the module's game folder is the executable's). Arguments: rounds (default 40), and
// another build of the module to measure (for a before-and-after).
#include "support/child_process.h"
#include "support/temp_folder.h"
#include "support/utf16_file.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int LIST_ENTRIES = 10000;
constexpr int DEFAULT_ROUNDS = 40;

constexpr wchar_t POSITIONS[] = L"GamePositions.txt";
constexpr wchar_t REDIRECTS[] = L"MODS\\Vantor.dat";
// Where the lists wait while the module loads without them.
constexpr wchar_t POSITIONS_ASIDE[] = L"GamePositions.aside";
constexpr wchar_t REDIRECTS_ASIDE[] = L"MODS\\Vantor.aside";

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return double(to.QuadPart - from.QuadPart) * 1e3 / double(frequency.QuadPart);
}

// The time LoadLibrary takes, the module's attach included; the module is unloaded after.
double TimeLoad() {
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    const HMODULE module = LoadLibraryW(L"Vantor.dll");
    QueryPerformanceCounter(&end);
    if (module == nullptr) {
        std::printf("cannot load Vantor.dll: %lu\n", GetLastError());
        ExitProcess(1);
    }
    FreeLibrary(module);
    if (GetModuleHandleW(L"Vantor.dll") != nullptr) {
        std::printf("Vantor.dll stayed loaded\n");
        ExitProcess(1);
    }
    return Milliseconds(start, end);
}

void Move(const wchar_t* from, const wchar_t* to) {
    if (!MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING)) {
        std::printf("cannot move %ls: %lu\n", from, GetLastError());
        ExitProcess(1);
    }
}

struct Summary {
    double median, low, high; // the median and the 10th and 90th percentiles
    double fastest;           // other work on the machine only adds time: the least disturbed
};

Summary Summarise(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const auto at = [&](double fraction) {
        return values[size_t(fraction * double(values.size() - 1) + 0.5)];
    };
    return {at(0.5), at(0.1), at(0.9), values.front()};
}

// In the game folder: alternates loads with both lists and with neither.
int Measure(int rounds) {
    // What the game has loaded before any add-on: the module's attach does not pay for them.
    LoadLibraryW(L"d3d9.dll");
    LoadLibraryW(L"dinput8.dll");
    TimeLoad(); // the first load maps the file and fills the caches: not counted
    // Each list alone too, to tell where the time goes.
    enum Lists { NEITHER, POSITIONS_ONLY, REDIRECTS_ONLY, BOTH, MODES };
    std::vector<double> times[MODES];
    for (int round = 0; round < rounds; ++round) {
        // A different order each round, so a drift over the run weighs on all alike.
        for (int step = 0; step < MODES; ++step) {
            const int mode = (step + round) % MODES;
            const bool positions = mode == POSITIONS_ONLY || mode == BOTH;
            const bool redirects = mode == REDIRECTS_ONLY || mode == BOTH;
            if (!positions) Move(POSITIONS, POSITIONS_ASIDE);
            if (!redirects) Move(REDIRECTS, REDIRECTS_ASIDE);
            times[mode].push_back(TimeLoad());
            if (!positions) Move(POSITIONS_ASIDE, POSITIONS);
            if (!redirects) Move(REDIRECTS_ASIDE, REDIRECTS);
        }
    }
    const Summary a = Summarise(times[NEITHER]), b = Summarise(times[BOTH]);
    const Summary p = Summarise(times[POSITIONS_ONLY]), r = Summarise(times[REDIRECTS_ONLY]);
    std::printf("without the lists: median %.3f ms (10%%-90%%: %.3f-%.3f)\n", a.median, a.low, a.high);
    std::printf("with both lists:   median %.3f ms (10%%-90%%: %.3f-%.3f)\n", b.median, b.low, b.high);
    std::printf(
        "ratio of the medians %.3f (goal <= 1.5; from the spread: %.3f-%.3f), the lists add %.3f ms\n",
        b.median / a.median, b.low / a.high, b.high / a.low, b.median - a.median);
    std::printf("fastest rounds: %.3f ms without, %.3f ms with: ratio %.3f, the lists add %.3f ms\n",
                a.fastest, b.fastest, b.fastest / a.fastest, b.fastest - a.fastest);
    std::printf("each list alone (medians): the positions list adds %.3f ms (ratio %.3f), the redirect list "
                "%.3f ms (ratio %.3f)\n",
                p.median - a.median, p.median / a.median, r.median - a.median, r.median / a.median);
    std::fflush(stdout);
    return 0;
}

std::filesystem::path TempFolderPath() {
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    return std::filesystem::path(base) / (L"vantor-startup-" + std::to_wstring(GetCurrentProcessId()));
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc >= 3 && std::wstring(argv[1]) == L"measure") return Measure(std::max(1, _wtoi(argv[2])));
    const int rounds = argc >= 2 ? std::max(1, _wtoi(argv[1])) : DEFAULT_ROUNDS;

    const std::filesystem::path game = TempFolderPath();
    std::filesystem::create_directories(game / L"MODS");
    std::filesystem::copy_file(argc >= 3 ? std::filesystem::path(argv[2]) : FromHostPath(VANTOR_DLL),
                               game / L"Vantor.dll");
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::filesystem::copy_file(self, game / L"bench.exe");
    // Carbon: the adapter exists and loads the positions list; no version box.
    WriteBytes(game / L"TRACKS" / L"L5RA.BUN", "track");
    WriteBytes(game / L"MODS" / L"Vantor.ini", "[MAIN]\r\nValidateEXE = 0\r\n");

    std::string positions;
    std::wstring redirects;
    std::wstring tracks = (game / L"TRACKS").wstring();
    CharUpperBuffW(tracks.data(), static_cast<DWORD>(tracks.size()));
    for (int i = 0; i < LIST_ENTRIES; ++i) {
        const std::string number = std::to_string(i);
        positions += std::to_string(812.5 + i * 0.25).substr(0, 8) + " -20.5 " +
                     std::to_string(300 + i % 977) + " " + std::to_string(i % 360) + " Jump number " +
                     number + "\r\n";
        const std::wstring wideNumber = std::to_wstring(i);
        redirects += tracks + L"\\STREAML5RA_" + wideNumber + L".BUN|D:\\Mods\\MyTrack\\StreamL5RA_" +
                     wideNumber + L".BUN|";
    }
    WriteBytes(game / POSITIONS, positions);
    WriteBytes(game / REDIRECTS, Utf16LittleEndianFile(redirects));

    std::printf(
        "LoadLibrary of Vantor.dll (its attach) in a Carbon game folder, %d rounds alternating: with a "
        "%d-entry positions list (%zu bytes) and a %d-entry redirect list (%zu bytes), and with neither\n",
        rounds, LIST_ENTRIES, positions.size(), LIST_ENTRIES, redirects.size() * 2 + 2);
    std::fflush(stdout);
    // The module releases the console at attach, so the measuring copy reports through a pipe.
    const std::wstring commandLine =
        L"\"" + (game / L"bench.exe").wstring() + L"\" measure " + std::to_wstring(rounds);
    const ChildRun run = RunChild(commandLine, game);
    std::fwrite(run.output.data(), 1, run.output.size(), stdout);
    const DWORD exitCode = run.started ? run.exitCode : 1;
    std::error_code ignored;
    std::filesystem::remove_all(game, ignored);
    return static_cast<int>(exitCode);
}
