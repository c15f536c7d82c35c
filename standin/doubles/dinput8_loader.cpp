// A plugin loader as players install one: a dinput8.dll in the game folder that the game
// loads in place of the system's. As it is attached it loads every "*.asi" of the game folder,
// then of its "scripts" folder, each once, in name order; every DirectInput export goes on
// to the system's dinput8.dll, loaded from the system folder on the first call. Under Wine
// the game folder's copy is taken only with WINEDLLOVERRIDES naming dinput8 "n,b".
#include "system_library.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::wstring ExecutableFolder() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/"));
}

void LoadPlugins(const std::wstring& folder) {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + L"\\*.asi").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    std::vector<std::wstring> names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.emplace_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    for (const std::wstring& name : names) LoadLibraryW((folder + L"\\" + name).c_str());
}

template <typename Function>
Function System(const char* name) {
    return SystemExport<Function>(L"dinput8.dll", name);
}

} // namespace

extern "C" {

HRESULT WINAPI DirectInput8Create(HINSTANCE instance, DWORD version, REFIID interfaceId, void** object,
                                  IUnknown* outer) {
    using Create = HRESULT(WINAPI*)(HINSTANCE, DWORD, REFIID, void**, IUnknown*);
    const auto create = System<Create>("DirectInput8Create");
    return create ? create(instance, version, interfaceId, object, outer) : E_FAIL;
}

HRESULT WINAPI DllCanUnloadNow() {
    const auto canUnload = System<HRESULT(WINAPI*)()>("DllCanUnloadNow");
    return canUnload ? canUnload() : S_FALSE;
}

HRESULT WINAPI DllGetClassObject(REFCLSID classId, REFIID interfaceId, void** object) {
    const auto get = System<HRESULT(WINAPI*)(REFCLSID, REFIID, void**)>("DllGetClassObject");
    return get ? get(classId, interfaceId, object) : E_FAIL;
}

HRESULT WINAPI DllRegisterServer() {
    const auto registerServer = System<HRESULT(WINAPI*)()>("DllRegisterServer");
    return registerServer ? registerServer() : E_FAIL;
}

HRESULT WINAPI DllUnregisterServer() {
    const auto unregisterServer = System<HRESULT(WINAPI*)()>("DllUnregisterServer");
    return unregisterServer ? unregisterServer() : E_FAIL;
}

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(module);
        const std::wstring game = ExecutableFolder();
        LoadPlugins(game);
        LoadPlugins(game + L"\\scripts");
    }
    return TRUE;
}

} // extern "C"
