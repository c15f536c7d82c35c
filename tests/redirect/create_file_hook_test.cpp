// The CreateFileW replacement called directly, against a recording stand-in for the real
// function and against the real one.
#include "base/win_handle.h"
#include "redirect/create_file_hook.h"
#include "redirect/redirect_table.h"
#include "redirect/upper_path.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>

namespace {

// What the real function was handed.
struct RealCall {
    std::optional<std::wstring> name; // none for a null name
    DWORD access, share;
    LPSECURITY_ATTRIBUTES security;
    DWORD disposition, flags;
    HANDLE templateFile;
    DWORD lastErrorAtEntry;
};

RealCall lastCall;
const HANDLE recordedResult = reinterpret_cast<HANDLE>(0x1234);
constexpr DWORD RECORDED_ERROR = 4321;

HANDLE WINAPI RecordingCreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                   DWORD disposition, DWORD flags, HANDLE templateFile) {
    lastCall = {name ? std::optional<std::wstring>(name) : std::nullopt,
                access,
                share,
                security,
                disposition,
                flags,
                templateFile,
                GetLastError()};
    SetLastError(RECORDED_ERROR);
    return recordedResult;
}

// The current folder set for one test and restored after it.
class CurrentFolder {
  public:
    explicit CurrentFolder(const std::filesystem::path& folder) {
        wchar_t previous[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, previous);
        previous_ = previous;
        SetCurrentDirectoryW(folder.c_str());
    }
    ~CurrentFolder() { SetCurrentDirectoryW(previous_.c_str()); }

  private:
    std::wstring previous_;
};

std::wstring FullPath(const std::wstring& name) {
    std::wstring full(GetFullPathNameW(name.c_str(), 0, nullptr, nullptr), L'\0');
    full.resize(GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr));
    return full;
}

std::wstring Upper(std::wstring text) {
    CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

class RecordedOpen : public testing::Test {
  protected:
    void SetUp() override { realCreateFileW = &RecordingCreateFileW; }
    void TearDown() override { realCreateFileW = &CreateFileW; }

    // The name the real function receives for `name`.
    std::optional<std::wstring> Open(const wchar_t* name) {
        lastCall = {};
        EXPECT_EQ(HookedCreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
                  recordedResult);
        return lastCall.name;
    }

    TempFolder game;
    CurrentFolder current{game.path()};
    // Each test has a folder of its own, so its keys are its own in the process table.
    const std::wstring track = Upper((game / L"TRACKS" / L"L4RA.BUN").wstring());
};

TEST_F(RecordedOpen, WithoutAnEntryOpensTheAbsoluteUpperCaseName) {
    EXPECT_EQ(Open(L"TRACKS\\L4RA.BUN"), track);
    EXPECT_EQ(Open(L"tracks\\l4ra.bun"), track);
    EXPECT_EQ(Open(L"TRACKS/./x/../L4RA.BUN"), track);
    EXPECT_EQ(Open((game / L"Tracks" / L"L4ra.bun").c_str()), track);
}

TEST_F(RecordedOpen, AnEntryHandsTheStoredValueToTheRealFunction) {
    InsertRedirect(track, L"D:\\Maps\\x.bun");
    for (const wchar_t* name : {L"TRACKS\\L4RA.BUN", L"tracks\\L4ra.bun", L"TRACKS/L4RA.BUN",
                                L"TRACKS\\\\L4RA.BUN", L".\\TRACKS//L4RA.BUN"}) {
        EXPECT_EQ(Open(name), L"D:\\Maps\\x.bun") << testing::PrintToString(std::wstring(name));
    }
    EXPECT_EQ(Open(L"TRACKS\\L4RA.BUNX"), track + L"X");
}

TEST_F(RecordedOpen, KeysWithLowerCaseLettersNeverMatch) {
    const std::wstring lowerKey = (game / L"TRACKS" / L"l4ra.bun").wstring();
    InsertRedirect(lowerKey, L"D:\\Maps\\lower.bun");
    EXPECT_EQ(Open(L"TRACKS\\l4ra.bun"), track);
    EXPECT_EQ(Open(lowerKey.c_str()), track);
}

TEST_F(RecordedOpen, EmptyAndNullNamesReachTheRealFunctionAsTheyAre) {
    EXPECT_EQ(Open(L""), L"");
    EXPECT_EQ(Open(nullptr), std::nullopt);
}

TEST_F(RecordedOpen, NamesLongerThanMaxPathAreMadeAbsoluteToo) {
    const std::wstring name =
        L"tracks\\" + std::wstring(400, L'a') + L"\\" + std::wstring(300, L'b') + L".bun";
    EXPECT_EQ(Open(name.c_str()), Upper(FullPath(name)));
    InsertRedirect(Upper(FullPath(name)), L"long.bun");
    EXPECT_EQ(Open(name.c_str()), L"long.bun");
}

TEST_F(RecordedOpen, OtherArgumentsResultAndLastErrorAreTheRealFunctions) {
    SECURITY_ATTRIBUTES security{sizeof security, nullptr, TRUE};
    const HANDLE templateFile = reinterpret_cast<HANDLE>(0x5678);
    SetLastError(77);
    EXPECT_EQ(HookedCreateFileW(L"x", GENERIC_WRITE, FILE_SHARE_DELETE, &security, CREATE_ALWAYS,
                                FILE_FLAG_SEQUENTIAL_SCAN, templateFile),
              recordedResult);
    EXPECT_EQ(GetLastError(), RECORDED_ERROR);
    EXPECT_EQ(lastCall.access, static_cast<DWORD>(GENERIC_WRITE));
    EXPECT_EQ(lastCall.share, static_cast<DWORD>(FILE_SHARE_DELETE));
    EXPECT_EQ(lastCall.security, &security);
    EXPECT_EQ(lastCall.disposition, static_cast<DWORD>(CREATE_ALWAYS));
    EXPECT_EQ(lastCall.flags, static_cast<DWORD>(FILE_FLAG_SEQUENTIAL_SCAN));
    EXPECT_EQ(lastCall.templateFile, templateFile);
    // The lookup leaves no error behind: the real function starts from the caller's.
    EXPECT_EQ(lastCall.lastErrorAtEntry, 77u);
}

std::string ReadAll(HANDLE file) {
    std::string content(256, '\0');
    DWORD read = 0;
    if (!ReadFile(file, content.data(), static_cast<DWORD>(content.size()), &read, nullptr))
        return "read error";
    content.resize(read);
    return content;
}

TEST(RealOpen, ServesTheReplacementAndFailsAsTheSystemDoes) {
    TempFolder game;
    CurrentFolder current(game.path());
    WriteBytes(game / L"TRACKS" / L"OWN.BUN", "own");
    WriteBytes(game / L"MODS" / L"new.bun", "replacement");
    InsertRedirect(Upper((game / L"TRACKS" / L"TAKEN.BUN").wstring()), L"MODS\\new.bun");

    FileHandle own(HookedCreateFileW(L"tracks\\own.bun", GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(own);
    EXPECT_EQ(ReadAll(own.get()), "own");
    FileHandle taken(HookedCreateFileW(L"TRACKS\\TAKEN.BUN", GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(taken);
    EXPECT_EQ(ReadAll(taken.get()), "replacement");

    for (const wchar_t* name :
         {L"TRACKS\\MISSING.BUN", L"NOFOLDER\\MISSING.BUN", L"", static_cast<const wchar_t*>(nullptr)}) {
        SetLastError(0);
        const HANDLE real = CreateFileW(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        const DWORD realError = GetLastError();
        SetLastError(0);
        const HANDLE hooked = HookedCreateFileW(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(hooked, INVALID_HANDLE_VALUE);
        EXPECT_EQ(real, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), realError) << testing::PrintToString(std::wstring(name ? name : L"(null)"));
    }
}

} // namespace
