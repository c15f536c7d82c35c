// Loads Vantor.dll from the executable's folder at start and unloads it at exit, as the
// game's loader does. Prints what happened for the test that runs it, and after the unload
// whether the module still holds its log and trace open (a file held open cannot be opened
// without sharing).
#include <windows.h>

#include <cstdio>

namespace {

void ReportHeld(const wchar_t* name) {
    if (GetFileAttributesW(name) == INVALID_FILE_ATTRIBUTES) return;
    HANDLE file = CreateFileW(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::printf("%ls held %d\n", name, file == INVALID_HANDLE_VALUE ? 1 : 0);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

} // namespace

int wmain() {
    HMODULE module = LoadLibraryW(L"Vantor.dll");
    std::printf("loaded %d\n", module != nullptr);
    std::fflush(stdout);
    if (module == nullptr) return 2;
    std::printf("unloaded %d\n", FreeLibrary(module) ? 1 : 0);
    ReportHeld(L"MODS\\Vantor.log");
    ReportHeld(L"MODS\\Vantor-opens.log");
    return 0;
}
