// A game stand-in for the redirection tests: loads Vantor.dll from its own folder, opens
// files through its own CreateFileW, prints what it read, unloads the module and checks that
// CreateFileW is as it was before.
//
//   redirect_host open NAME...                  prints "NAME: CONTENT" (or "NAME: error N") per name,
//                                               and again as "after NAME: ..." once unloaded
//   redirect_host create NAME...                creates each NAME (a new file) and prints "NAME: created"
//                                               (or "NAME: error N")
//   redirect_host threads COUNT ROUNDS NAME=CONTENT...
//                                               COUNT threads open every NAME ROUNDS times at once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Compared around CreateFileW's entry, so a patch placed just before the entry counts too.
constexpr size_t CODE_BEFORE = 16;
constexpr size_t CODE_BYTES = 48;

std::string Narrow(const std::wstring& text) {
    std::string narrow;
    for (const wchar_t c : text) narrow += c < 128 ? static_cast<char>(c) : '?';
    return narrow;
}

// The file's content, or "error N" with the last error.
std::string ReadThrough(const std::wstring& name) {
    const HANDLE file =
        CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "error " + std::to_string(GetLastError());
    std::string content(4096, '\0');
    DWORD read = 0;
    const BOOL ok = ReadFile(file, content.data(), static_cast<DWORD>(content.size()), &read, nullptr);
    CloseHandle(file);
    if (!ok) return "read error";
    content.resize(read);
    return content;
}

void OpenEach(int argc, wchar_t** argv, const char* prefix) {
    for (int i = 2; i < argc; ++i)
        std::printf("%s%s: %s\n", prefix, Narrow(argv[i]).c_str(), ReadThrough(argv[i]).c_str());
}

void CreateEach(int argc, wchar_t** argv) {
    for (int i = 2; i < argc; ++i) {
        const HANDLE file = CreateFileW(argv[i], GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            std::printf("%s: error %lu\n", Narrow(argv[i]).c_str(), GetLastError());
            continue;
        }
        DWORD written = 0;
        WriteFile(file, "created", 7, &written, nullptr);
        CloseHandle(file);
        std::printf("%s: created\n", Narrow(argv[i]).c_str());
    }
}

void OpenAtOnce(int argc, wchar_t** argv) {
    const int threadCount = _wtoi(argv[2]);
    const int rounds = _wtoi(argv[3]);
    std::vector<std::pair<std::wstring, std::string>> files;
    for (int i = 4; i < argc; ++i) {
        const std::wstring pair = argv[i];
        const size_t equals = pair.find(L'=');
        files.emplace_back(pair.substr(0, equals), Narrow(pair.substr(equals + 1)));
    }
    std::atomic<int> opens{0}, wrong{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            for (int round = 0; round < rounds; ++round) {
                for (size_t f = 0; f < files.size(); ++f) {
                    const auto& [name, content] = files[(f + t) % files.size()];
                    if (ReadThrough(name) != content) ++wrong;
                    ++opens;
                }
            }
        });
    }
    go = true;
    for (std::thread& thread : threads) thread.join();
    std::printf("opens %d wrong %d\n", opens.load(), wrong.load());
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    // Unbuffered, so a host that hangs or dies still shows how far it came.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const auto* code =
        reinterpret_cast<const unsigned char*>(reinterpret_cast<uintptr_t>(&CreateFileW) - CODE_BEFORE);
    unsigned char before[CODE_BYTES];
    std::memcpy(before, code, CODE_BYTES);

    HMODULE module = LoadLibraryW(L"Vantor.dll");
    std::printf("loaded %d\n", module != nullptr);
    if (module == nullptr) return 3;
    std::printf("hooked %d\n", std::memcmp(before, code, CODE_BYTES) != 0);

    if (std::wstring(argv[1]) == L"threads") {
        OpenAtOnce(argc, argv);
    } else if (std::wstring(argv[1]) == L"create") {
        CreateEach(argc, argv);
    } else {
        OpenEach(argc, argv, "");
    }

    std::printf("unloaded %d\n", FreeLibrary(module) ? 1 : 0);
    std::printf("restored %d\n", std::memcmp(before, code, CODE_BYTES) == 0);
    if (std::wstring(argv[1]) == L"open") OpenEach(argc, argv, "after ");
    std::fflush(stdout);
    return 0;
}
