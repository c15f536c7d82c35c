// A game that exits with its threads still running: loads Vantor.dll from its folder, starts
// threads that open files without pause (each open goes through the module's file-open hook,
// and with the trace on into the trace), and once every thread opens and OPENS opens are made,
// calls ExitProcess from the main thread, as a game's exit does. Windows ends the other
// threads wherever they are, then runs the module's detach. A path of NAME_LENGTH more
// characters makes each traced line, written under the trace's lock, that much longer.
//
//   exit_host THREADS OPENS NAME_LENGTH
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::atomic<long> threadsOpening{0};
std::atomic<long> opens{0};
long nameLength = 0;

DWORD WINAPI OpenFilesForever(void* parameter) {
    // A file of its own at the end of a path of about NAME_LENGTH characters (folders of 100
    // characters each), made by the first open.
    std::wstring name = L"TRACKS\\" + std::to_wstring(reinterpret_cast<uintptr_t>(parameter));
    CreateDirectoryW(name.c_str(), nullptr);
    for (long length = 0; length + 100 <= nameLength; length += 101) {
        name += L"\\" + std::wstring(100, L'X');
        CreateDirectoryW(name.c_str(), nullptr);
    }
    name += L"\\STREAM.BUN";
    ++threadsOpening;
    for (;;) {
        HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        ++opens;
    }
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) return 2;
    const long threads = std::wcstol(argv[1], nullptr, 10);
    const long opensBeforeExit = std::wcstol(argv[2], nullptr, 10);
    nameLength = std::wcstol(argv[3], nullptr, 10);
    CreateDirectoryW(L"TRACKS", nullptr);
    if (LoadLibraryW(L"Vantor.dll") == nullptr) {
        std::printf("not loaded: %lu\n", GetLastError());
        return 2;
    }
    for (long i = 0; i < threads; ++i) {
        HANDLE thread = CreateThread(nullptr, 0, OpenFilesForever, reinterpret_cast<void*>(i), 0, nullptr);
        if (thread == nullptr) return 3;
        CloseHandle(thread);
    }
    while (threadsOpening.load() < threads || opens.load() < opensBeforeExit) Sleep(1);
    ExitProcess(0);
}
