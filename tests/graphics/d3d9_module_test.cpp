// The Direct3D 9 interception in the real module, in a Wine process of its own: a host in a
// temporary game folder loads Vantor.dll, uses Direct3DCreate9 and Direct3DCreate9Ex and unloads the module.
#include "base/startup_error.h"
#include "base/win_handle.h"
#include "games/message_box_watcher.h"
#include "graphics/interception_error_text.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace {

constexpr wchar_t GAME[] = L"d3d9game.exe";

// Wine's load order of d3d9.dll for the game's runs ("native", or "" for none), kept per
// program in the prefix's registry while the object lives.
class Direct3D9LoadOrder {
  public:
    explicit Direct3D9LoadOrder(const wchar_t* loadOrder) {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, (KEY + L"\\DllOverrides").c_str(), 0, nullptr, 0,
                            KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
            ADD_FAILURE() << "cannot set the load order";
            return;
        }
        RegSetValueExW(key, L"d3d9", 0, REG_SZ, reinterpret_cast<const BYTE*>(loadOrder),
                       static_cast<DWORD>((wcslen(loadOrder) + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    Direct3D9LoadOrder(const Direct3D9LoadOrder&) = delete;
    Direct3D9LoadOrder& operator=(const Direct3D9LoadOrder&) = delete;
    ~Direct3D9LoadOrder() { RegDeleteTreeW(HKEY_CURRENT_USER, KEY.c_str()); }

  private:
    inline static const std::wstring KEY = std::wstring(L"Software\\Wine\\AppDefaults\\") + GAME;
};

class Direct3D9Interception : public testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::copy_file(FromHostPath(VANTOR_DLL), game / L"Vantor.dll");
        std::filesystem::copy_file(FromHostPath(D3D9_HOST_EXE), game / GAME);
    }

    // Runs the host with `scenario` and returns what it printed. The run's error box, if any,
    // is answered and noted by `box`.
    std::string RunGame(const std::wstring& scenario) {
        const std::filesystem::path outputFile = game / L"output.txt";
        SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
        FileHandle output(CreateFileW(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable,
                                      CREATE_ALWAYS, 0, nullptr));
        if (!output) return "no output file";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output.get();
        startup.hStdError = output.get();
        std::wstring commandLine = L"\"" + (game / GAME).wstring() + L"\" " + scenario;
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                            CREATE_SUSPENDED | DETACHED_PROCESS, nullptr, game.path().c_str(), &startup,
                            &process)) {
            return "cannot start the host: " + std::to_string(GetLastError());
        }
        FileHandle processHandle(process.hProcess), threadHandle(process.hThread);
        box.emplace(MODULE_CAPTION, IDOK);
        box->WatchProcess(process.dwProcessId);
        ResumeThread(process.hThread);
        if (WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0) {
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, INFINITE);
            ADD_FAILURE() << "the host did not end";
        }
        DWORD exitCode = ~0u;
        GetExitCodeProcess(process.hProcess, &exitCode);
        EXPECT_EQ(exitCode, 0u);
        output.reset();
        std::string printed = ReadBytes(outputFile).value_or("");
        std::erase(printed, '\r');
        return printed;
    }

    TempFolder game;
    std::optional<MessageBoxWatcher> box;
};

TEST_F(Direct3D9Interception, WithoutAProxyHandedOutUnloadRestoresEveryEntry) {
    EXPECT_EQ(RunGame(L"restore"),
              "loaded 1\nhooked 1\nhooked Ex 1\nd3d9 loaded 1\nunloaded 1\nmodule stays 0\n"
              "CreateFileW restored 1\nDirect3DCreate9 restored 1\nDirect3DCreate9Ex restored 1\n");
    EXPECT_FALSE(box->Seen());
}

// Once the game holds a proxy its code is the game's to call: the module stays, hooked, and
// the proxy keeps working after an early FreeLibrary.
TEST_F(Direct3D9Interception, AProxyHandedOutPinsTheModule) {
    const std::string output = RunGame(L"pin");
    EXPECT_EQ(
        output.substr(0, output.find("adapters")),
        "loaded 1\nhooked 1\nhooked Ex 1\nd3d9 loaded 1\nproxy 1\nproxy Ex 1\nunloaded 1\nmodule stays 1\n"
        "CreateFileW restored 0\nDirect3DCreate9 restored 0\nDirect3DCreate9Ex restored 0\n");
    for (const char* count : {"adapters ", "adapters Ex "}) {
        EXPECT_NE(output.find(count), std::string::npos) << output;
        EXPECT_EQ(output.find(std::string(count) + "0\n"), std::string::npos) << output;
    }
    EXPECT_NE(output.find("released 0\n"), std::string::npos) << output;
    EXPECT_NE(output.find("released Ex 0\n"), std::string::npos) << output;
    EXPECT_FALSE(box->Seen());
}

// d3d9.dll missing, or without Direct3DCreate9: the box says which, and the other hooks still
// come and go with the module.
TEST_F(Direct3D9Interception, MissingDirect3DIsReportedAndTheOtherHooksStillGo) {
    struct Case {
        const wchar_t* loadOrder; // none: Wine loads nothing for d3d9.dll
        bool fakeLibrary;         // the game folder's d3d9.dll has no Direct3DCreate9
        const wchar_t* text;
    };
    for (const Case& test :
         {Case{L"", false, D3D9_LOAD_FAILED_TEXT}, Case{L"native", true, D3D9_ENTRY_MISSING_TEXT}}) {
        SCOPED_TRACE(test.fakeLibrary ? "without Direct3DCreate9" : "without d3d9.dll");
        if (test.fakeLibrary) std::filesystem::copy_file(FromHostPath(FAKE_D3D9_DLL), game / L"d3d9.dll");
        Direct3D9LoadOrder loadOrder(test.loadOrder);
        EXPECT_EQ(RunGame(L"nod3d9"), std::string("loaded 1\nd3d9 loaded ") + (test.fakeLibrary ? "1" : "0") +
                                          "\nunloaded 1\nmodule stays 0\nCreateFileW restored 1\n");
        EXPECT_TRUE(box->Seen());
        EXPECT_EQ(box->Text(), test.text);
    }
}

} // namespace
