// A game stand-in for the interception tests: loads Vantor.dll from its own folder, uses
// Direct3DCreate9 and Direct3DCreate9Ex as a game does (through the entries it finds in
// d3d9.dll), unloads the module and prints what it saw, one "name value" per line.
//
//   d3d9_host restore   never creates a Direct3D object: the module goes and the entries are
//                       as they were
//   d3d9_host pin       creates one of each: the module stays loaded and the objects keep
//                       working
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
    using CreateEx = HRESULT(WINAPI*)(UINT, IDirect3D9Ex**);
    Create create = nullptr;
    CreateEx createEx = nullptr;
    std::vector<unsigned char> createBefore, createExBefore;
    if (scenario != L"nod3d9") {
        const HMODULE d3d9 = LoadLibraryW(L"d3d9.dll");
        create = reinterpret_cast<Create>(reinterpret_cast<void*>(GetProcAddress(d3d9, "Direct3DCreate9")));
        createEx =
            reinterpret_cast<CreateEx>(reinterpret_cast<void*>(GetProcAddress(d3d9, "Direct3DCreate9Ex")));
        if (create == nullptr || createEx == nullptr) return 3;
        createBefore = CodeAround(reinterpret_cast<const void*>(create));
        createExBefore = CodeAround(reinterpret_cast<const void*>(createEx));
    }

    HMODULE module = LoadLibraryW(L"Vantor.dll");
    Print("loaded", module != nullptr);
    if (module == nullptr) return 4;
    if (create) Print("hooked", CodeAround(reinterpret_cast<const void*>(create)) != createBefore);
    if (createEx) Print("hooked Ex", CodeAround(reinterpret_cast<const void*>(createEx)) != createExBefore);
    Print("d3d9 loaded", GetModuleHandleW(L"d3d9.dll") != nullptr);

    IDirect3D9* direct3D = scenario == L"pin" ? create(D3D_SDK_VERSION) : nullptr;
    if (direct3D) Print("proxy", MethodsIn(direct3D, module));
    IDirect3D9Ex* direct3DEx = nullptr;
    if (scenario == L"pin" && SUCCEEDED(createEx(D3D_SDK_VERSION, &direct3DEx)))
        Print("proxy Ex", MethodsIn(direct3DEx, module));

    Print("unloaded", FreeLibrary(module));
    Print("module stays", GetModuleHandleW(L"Vantor.dll") != nullptr);
    Print("CreateFileW restored", CodeAround(createFile) == createFileBefore);
    if (create)
        Print("Direct3DCreate9 restored", CodeAround(reinterpret_cast<const void*>(create)) == createBefore);
    if (createEx)
        Print("Direct3DCreate9Ex restored",
              CodeAround(reinterpret_cast<const void*>(createEx)) == createExBefore);
    if (direct3D) {
        Print("adapters", static_cast<long>(direct3D->GetAdapterCount()));
        Print("released", static_cast<long>(direct3D->Release()));
    }
    if (direct3DEx) {
        Print("adapters Ex", static_cast<long>(direct3DEx->GetAdapterCount()));
        Print("released Ex", static_cast<long>(direct3DEx->Release()));
    }
    return 0;
}
