// A game stand-in for the interception tests: loads Vantor.dll from its own folder, uses
// Direct3DCreate9 as a game does (through the entry it finds in d3d9.dll), unloads the module
// and prints what it saw, one "name value" per line.
//
//   d3d9_host restore   never creates a Direct3D object: the module goes and the entries are
//                       as they were
//   d3d9_host pin       creates one: the module stays loaded and the object keeps working
//   d3d9_host nod3d9    leaves d3d9.dll to the module (the test makes it fail to load or to
//                       provide Direct3DCreate9)
#include <windows.h>

#include <d3d9.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Compared around each entry, so a patch placed just before an entry counts too.
constexpr size_t CODE_BEFORE = 16;
constexpr size_t CODE_BYTES = 48;

std::vector<unsigned char> CodeAround(const void* entry) {
    const auto* code =
        reinterpret_cast<const unsigned char*>(reinterpret_cast<uintptr_t>(entry) - CODE_BEFORE);
    return std::vector<unsigned char>(code, code + CODE_BYTES);
}

bool MethodsIn(const void* object, HMODULE module) {
    MEMORY_BASIC_INFORMATION info{};
    return VirtualQuery(*static_cast<void* const*>(object), &info, sizeof info) != 0 &&
           info.AllocationBase == module;
}

void Print(const char* name, long value) { std::printf("%s %ld\n", name, value); }

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const std::wstring scenario = argv[1];
    const void* createFile = reinterpret_cast<const void*>(&CreateFileW);
    const std::vector<unsigned char> createFileBefore = CodeAround(createFile);

    using Create = IDirect3D9*(WINAPI*)(UINT);
    Create create = nullptr;
    std::vector<unsigned char> createBefore;
    if (scenario != L"nod3d9") {
        create = reinterpret_cast<Create>(
            reinterpret_cast<void*>(GetProcAddress(LoadLibraryW(L"d3d9.dll"), "Direct3DCreate9")));
        if (create == nullptr) return 3;
        createBefore = CodeAround(reinterpret_cast<const void*>(create));
    }

    HMODULE module = LoadLibraryW(L"Vantor.dll");
    Print("loaded", module != nullptr);
    if (module == nullptr) return 4;
    if (create) Print("hooked", CodeAround(reinterpret_cast<const void*>(create)) != createBefore);
    Print("d3d9 loaded", GetModuleHandleW(L"d3d9.dll") != nullptr);

    IDirect3D9* direct3D = scenario == L"pin" ? create(D3D_SDK_VERSION) : nullptr;
    if (direct3D) Print("proxy", MethodsIn(direct3D, module));

    Print("unloaded", FreeLibrary(module));
    Print("module stays", GetModuleHandleW(L"Vantor.dll") != nullptr);
    Print("CreateFileW restored", CodeAround(createFile) == createFileBefore);
    if (create)
        Print("Direct3DCreate9 restored", CodeAround(reinterpret_cast<const void*>(create)) == createBefore);
    if (direct3D) {
        Print("adapters", static_cast<long>(direct3D->GetAdapterCount()));
        Print("released", static_cast<long>(direct3D->Release()));
    }
    return 0;
}
