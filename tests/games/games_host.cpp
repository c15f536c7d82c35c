// A stand-in for the game executable in a temporary game folder: it has the game's memory
// at the edition addresses, and its folder is the game folder the module probes.
//   games_host detect <Enabled> <ValidateEXE>  runs CreateGameAdapter in this process
//   games_host load <module path>              loads and unloads the module
// Results go to "result.txt" in the game folder (the module releases the console).

#include "base/game_directory.h"
#include "games/game_adapter_factory.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

void WriteResult(const std::string& text) {
    std::ofstream file(GetGameDirectory() / L"result.txt", std::ios::binary | std::ios::app);
    file << text << '\n';
}

std::string HostMemory(uint32_t address, size_t size) {
    uint32_t value = 0;
    std::memcpy(&value, reinterpret_cast<const void*>(static_cast<uintptr_t>(address)), size);
    return std::to_string(value);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"detect" && argc == 4) {
        Settings settings;
        settings.Enabled = std::wstring(argv[2]) == L"1";
        settings.ValidateEXE = std::wstring(argv[3]) == L"1";
        settings.CurrentIndex = 2;
        const auto adapter = CreateGameAdapter(settings);
        if (!adapter) {
            WriteResult("none");
        } else {
            WriteResult(adapter->GetEditionName() + " index=" + std::to_string(adapter->currentIndex) +
                        " count=" + std::to_string(adapter->positions.size()));
        }
        return 0;
    }
    if (mode == L"load" && argc == 3) {
        HMODULE module = LoadLibraryW(argv[2]);
        if (!module) {
            WriteResult("load failed");
            return 2;
        }
        WriteResult("patch=" + HostMemory(0x89584B, 1) + " skip=" + HostMemory(0xA9E620, 4));
        FreeLibrary(module);
        WriteResult("unloaded");
        return 0;
    }
    return 3;
}
