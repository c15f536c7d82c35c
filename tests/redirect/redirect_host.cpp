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
//   redirect_host reload COUNT REWRITES NAME OWN FIRST=CONTENT SECOND=CONTENT NONE
//                                               COUNT threads open NAME while MODS\Vantor.dat is
//                                               rewritten REWRITES times, from the list files FIRST
//                                               and SECOND in turn and now and then from NONE or
//                                               deleted, each time until the opens serve it: each
//                                               open must read the CONTENT of FIRST's or SECOND's
//                                               replacement, or OWN while the list has no entry
//                                               for NAME
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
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

// "NAME=CONTENT": the file's name, and what reading it must give.
std::pair<std::wstring, std::string> NameAndContent(const std::wstring& pair) {
    const size_t equals = pair.find(L'=');
    return {pair.substr(0, equals), Narrow(pair.substr(equals + 1))};
}

void OpenAtOnce(int argc, wchar_t** argv) {
    const int threadCount = _wtoi(argv[2]);
    const int rounds = _wtoi(argv[3]);
    std::vector<std::pair<std::wstring, std::string>> files;
    for (int i = 4; i < argc; ++i) files.push_back(NameAndContent(argv[i]));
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

std::string ReadWhole(const std::wstring& name) {
    const std::string content = ReadThrough(name);
    return content.starts_with("error ") ? std::string() : content;
}

// The list put in place as another program would: a copy renamed over it in one step (as
// vantor-dat writes it; the copy keeps the source's time, as a copied file does), rewritten in
// place (as an editor saves), or deleted.
enum class Write { RENAME, IN_PLACE, REMOVE };

// While the module reads the list (it has just changed) the system refuses to rename over it,
// delete it or open it for writing; a tool tries again, as vantor-dat falls back to writing in
// place.
template <typename Step>
bool Retried(Step step) {
    for (int attempt = 0;; ++attempt) {
        if (step()) return true;
        const DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt == 1000)
            return false;
        Sleep(5);
    }
}

bool PutList(const std::wstring& source, Write how, DWORD pause) {
    const wchar_t* list = L"MODS\\Vantor.dat";
    if (how == Write::REMOVE)
        return Retried([&] { return DeleteFileW(list) || GetLastError() == ERROR_FILE_NOT_FOUND; });
    if (how == Write::RENAME) {
        return CopyFileW(source.c_str(), L"MODS\\Vantor.dat.new", FALSE) &&
               Retried([&] { return MoveFileExW(L"MODS\\Vantor.dat.new", list, MOVEFILE_REPLACE_EXISTING); });
    }
    const std::string bytes = ReadWhole(source);
    HANDLE file = INVALID_HANDLE_VALUE;
    if (!Retried([&] {
            file = CreateFileW(list, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
            return file != INVALID_HANDLE_VALUE;
        }))
        return false;
    // Written in two parts, `pause` apart: a reader that does not wait for the writer reads half.
    const DWORD half = static_cast<DWORD>(bytes.size() / 2);
    DWORD written = 0;
    bool ok = WriteFile(file, bytes.data(), half, &written, nullptr) != FALSE;
    Sleep(pause);
    ok = WriteFile(file, bytes.data() + half, static_cast<DWORD>(bytes.size()) - half, &written, nullptr) &&
         ok;
    CloseHandle(file);
    return ok;
}

void OpenWhileTheListChanges(wchar_t** argv) {
    const int threadCount = _wtoi(argv[2]);
    const int rewrites = _wtoi(argv[3]);
    const std::wstring name = argv[4], none = argv[8];
    const std::string own = Narrow(argv[5]);
    const auto [first, firstContent] = NameAndContent(argv[6]);
    const auto [second, secondContent] = NameAndContent(argv[7]);
    // Odd while the list may have no entry for the name: from before such a list is put in
    // place until a list with the entry is seen in use again.
    std::atomic<unsigned> withoutEntry{0};
    std::atomic<bool> done{false};
    std::atomic<int> opens{0}, wrong{0}, failed{0}, ownRead{0}, missed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&] {
            while (!done) {
                const unsigned before = withoutEntry.load();
                const std::string content = ReadThrough(name);
                const unsigned after = withoutEntry.load();
                ++opens;
                if (content.starts_with("error ")) {
                    ++failed;
                } else if (content == own) {
                    ++ownRead;
                    if (before % 2 == 0 && after == before) ++wrong;
                } else if (content != firstContent && content != secondContent) {
                    ++wrong;
                }
            }
        });
    }
    bool entryListed = true;
    for (int i = 0; i < rewrites; ++i) {
        const bool withEntry = i % 10 != 9;
        const std::wstring& source = !withEntry ? none : i % 2 == 0 ? first : second;
        const Write how = i % 20 == 19 ? Write::REMOVE : i % 10 == 4 ? Write::IN_PLACE : Write::RENAME;
        if (!withEntry && entryListed) ++withoutEntry;
        // Now and then the writer pauses longer than the list takes to settle, holding it open.
        if (!PutList(source, how, i % 20 == 4 ? 400 : 50))
            std::printf("rewrite %d failed: %lu\n", i, GetLastError());
        // Until the game's own opens serve the list just written (generously long: a loaded machine).
        const std::string& expected = !withEntry ? own : i % 2 == 0 ? firstContent : secondContent;
        const ULONGLONG limit = GetTickCount64() + 60000;
        while (ReadThrough(name) != expected && GetTickCount64() < limit) Sleep(5);
        if (ReadThrough(name) != expected) ++missed;
        if (withEntry && !entryListed) ++withoutEntry;
        entryListed = withEntry;
    }
    done = true;
    for (std::thread& thread : threads) thread.join();
    std::printf("opens %s wrong %d failed %d own %s rewrites %d missed %d\n", opens > 1000 ? "many" : "few",
                wrong.load(), failed.load(), ownRead > 0 ? "some" : "none", rewrites, missed.load());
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
    } else if (std::wstring(argv[1]) == L"reload" && argc == 9) {
        OpenWhileTheListChanges(argv);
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
