#pragma once

#include <windows.h>

#include <string>

// The system's own copy of the DLL a double stands in for, loaded from the system folder (not
// by name, which would find the double) on the first call, and kept; one per double.
inline HMODULE SystemLibrary(const wchar_t* name) {
    static HMODULE system = [name] {
        wchar_t folder[MAX_PATH] = {};
        GetSystemDirectoryW(folder, MAX_PATH);
        return LoadLibraryW((std::wstring(folder) + L"\\" + name).c_str());
    }();
    return system;
}

// An export of the system's DLL as a function of the given type, or null.
template <typename Function>
Function SystemExport(const wchar_t* library, const char* name) {
    HMODULE system = SystemLibrary(library);
    return system ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(system, name)))
                  : nullptr;
}
