// A game stand-in for the unload tests: loads Vantor.dll from its own folder, creates its
// DirectInput object through the entry it finds in dinput8.dll (or not), unloads the module
// and prints what it saw, one "name value" per line.
//
//   dinput_host restore   never creates an object: the module goes and the entry is as it was
//   dinput_host pin       creates one: the module stays loaded and the object keeps working
#include <windows.h>

#include <dinput.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Compared around the entry, so a patch placed just before it counts too.
std::vector<unsigned char> CodeAround(const void* entry) {
    const auto* code = reinterpret_cast<const unsigned char*>(reinterpret_cast<uintptr_t>(entry) - 16);
    return std::vector<unsigned char>(code, code + 64);
}

HMODULE MethodsModule(const void* object) {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCWSTR>(*static_cast<void* const*>(object)), &module);
    return module;
}

void Print(const char* name, long value) { std::printf("%s %ld\n", name, value); }

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const std::wstring scenario = argv[1];
    const HMODULE dinput = LoadLibraryW(L"dinput8.dll");
    using Create = HRESULT(WINAPI*)(HINSTANCE, DWORD, REFIID, LPVOID*, LPUNKNOWN);
    const auto create =
        reinterpret_cast<Create>(reinterpret_cast<void*>(GetProcAddress(dinput, "DirectInput8Create")));
    if (create == nullptr) return 3;
    const std::vector<unsigned char> before = CodeAround(reinterpret_cast<const void*>(create));

    const HMODULE module = LoadLibraryW(L"Vantor.dll");
    Print("loaded", module != nullptr);
    if (module == nullptr) return 4;
    Print("hooked", CodeAround(reinterpret_cast<const void*>(create)) != before);

    IDirectInput8A* directInput = nullptr;
    if (scenario == L"pin") {
        create(GetModuleHandleW(nullptr), 0x0800, IID_IDirectInput8A, reinterpret_cast<void**>(&directInput),
               nullptr);
        Print("proxy", directInput != nullptr && MethodsModule(directInput) == module);
    }

    Print("unloaded", FreeLibrary(module));
    Print("module stays", GetModuleHandleW(L"Vantor.dll") != nullptr);
    Print("DirectInput8Create restored", CodeAround(reinterpret_cast<const void*>(create)) == before);
    if (directInput) {
        // The proxies the game holds still answer, and hand out working device proxies.
        IDirectInputDevice8A* keyboard = nullptr;
        Print("keyboard created", directInput->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr) == DI_OK);
        if (keyboard) {
            Print("device proxy", MethodsModule(keyboard) == module);
            DIDEVICEINSTANCEA info{};
            info.dwSize = sizeof info;
            Print("device type", keyboard->GetDeviceInfo(&info) == DI_OK ? LOBYTE(info.dwDevType) : -1);
            Print("device released", static_cast<long>(keyboard->Release()));
        }
        Print("released", static_cast<long>(directInput->Release()));
    }
    return 0;
}
