// Loads Vantor.dll from the executable's folder at start and unloads it at exit, as the
// game's loader does. Prints what happened for the test that runs it.
#include <windows.h>

#include <cstdio>

int wmain() {
    HMODULE module = LoadLibraryW(L"Vantor.dll");
    std::printf("loaded %d\n", module != nullptr);
    std::fflush(stdout);
    if (module == nullptr) return 2;
    std::printf("unloaded %d\n", FreeLibrary(module) ? 1 : 0);
    return 0;
}
