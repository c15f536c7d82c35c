// The CreateFileW replacement called directly, against a recording stand-in for the real
// function and against the real one.
#include "base/module_log.h"
#include "base/win_handle.h"
#include "redirect/create_file_hook.h"
#include "redirect/open_trace.h"
#include "redirect/published_redirect_table.h"
#include "redirect/upper_path.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the real function was handed.
struct RealCall {
    // A copy, so it can still be compared after the call has returned. The optional keeps a null
    // name apart from an empty one.
    std::optional<std::wstring> name; // none for a null name
    DWORD access, share;
    LPSECURITY_ATTRIBUTES security;
    DWORD disposition, flags;
    HANDLE templateFile;
    DWORD lastErrorAtEntry;
};

// Written by RecordingCreateFileW on each call and read by the tests afterwards;
// RecordedOpen::Open clears it first.
RealCall lastCall;
// Not an open handle: the tests only compare it, and it must not be passed to CloseHandle or owned
// by a FileHandle.
const HANDLE recordedResult = reinterpret_cast<HANDLE>(0x1234);
constexpr DWORD RECORDED_ERROR = 4321;

HANDLE WINAPI RecordingCreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                   DWORD disposition, DWORD flags, HANDLE templateFile) {
    // The last error has to be captured in here, before the SetLastError below overwrites what the
    // hook passed on.
    lastCall = {name ? std::optional<std::wstring>(name) : std::nullopt,
                access,
                share,
                security,
                disposition,
                flags,
                templateFile,
                GetLastError()};
    // Gives the caller a value that the hook must leave alone on its way out.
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

// With a size of 0 the first call returns the length needed, terminator included. The second
// returns the length written without the terminator, so the resize drops the spare L'\0'. The file
// need not exist.
std::wstring FullPath(const std::wstring& name) {
    std::wstring full(GetFullPathNameW(name.c_str(), 0, nullptr, nullptr), L'\0');
    full.resize(GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr));
    return full;
}

// Works in place on the by-value copy. Keys go through this because the hook looks names up in
// their absolute upper-case form.
std::wstring Upper(std::wstring text) {
    CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

class RecordedOpen : public testing::Test {
  protected:
    // The hook calls the system through this pointer, so swapping it is enough to see what it
    // passes on. TearDown must put CreateFileW back, since the RealOpen and TracedOpen tests rely
    // on it.
    void SetUp() override { realCreateFileW = &RecordingCreateFileW; }
    void TearDown() override { realCreateFileW = &CreateFileW; }

    // The name the real function receives for `name`.
    std::optional<std::wstring> Open(const wchar_t* name) {
        // Without the reset, a hook that skipped the real function would seem to have passed on
        // the name of the call before. The check of the result catches that case for a null name,
        // where nullopt is also the right answer.
        lastCall = {};
        EXPECT_EQ(HookedCreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
                  recordedResult);
        return lastCall.name;
    }

    // Declared before current, which needs its path. Destruction runs the other way round, so the
    // process leaves the folder before the folder's own destructor runs; Windows does not remove a
    // folder that is a process's current one.
    TempFolder game;
    CurrentFolder current{game.path()};
    // Each test has a folder of its own, so its keys are its own in the process table.
    const std::wstring track = Upper((game / L"TRACKS" / L"L4RA.BUN").wstring());
};

// The absolute upper-case form is the lookup key only: a file without an entry is opened
// under the name the game gave, with the table empty (nothing looked up) or not.
TEST_F(RecordedOpen, WithoutAnEntryTheGamesOwnNameIsOpened) {
    // Mixed case on purpose: even a name that is already absolute must not arrive in its
    // upper-case form.
    const std::wstring absolute = (game / L"Tracks" / L"L4ra.bun").wstring();
    const wchar_t* names[] = {L"TRACKS\\L4RA.BUN", L"tracks\\l4ra.bun", L"TRACKS/./x/../L4RA.BUN",
                              L"Mixed/Case.txt", absolute.c_str()};
    // The unlisted pass has to come first, because the inserted entry stays in the process table.
    for (const bool listed : {false, true}) {
        if (listed) InsertRedirect(Upper((game / L"OTHER.BUN").wstring()), L"D:\\Maps\\other.bun");
        for (const wchar_t* name : names) EXPECT_EQ(Open(name), name) << "table filled: " << listed;
    }
}

TEST_F(RecordedOpen, AnEntryHandsTheStoredValueToTheRealFunction) {
    InsertRedirect(track, L"D:\\Maps\\x.bun");
    // Case, slash direction, doubled separators and a leading ".\" each vary here, and one entry
    // has to answer for them.
    for (const wchar_t* name : {L"TRACKS\\L4RA.BUN", L"tracks\\L4ra.bun", L"TRACKS/L4RA.BUN",
                                L"TRACKS\\\\L4RA.BUN", L".\\TRACKS//L4RA.BUN"}) {
        EXPECT_EQ(Open(name), L"D:\\Maps\\x.bun") << testing::PrintToString(std::wstring(name));
    }
    // One character more than the key: a match covers the whole path, not a prefix of it.
    EXPECT_EQ(Open(L"TRACKS\\L4RA.BUNX"), L"TRACKS\\L4RA.BUNX");
}

// Names whose last part is not the file's: the system's absolute form drops trailing dots and
// spaces, "." and "..". The entry is found all the same.
TEST_F(RecordedOpen, TheEntryIsFoundWhateverTheNamesLastPart) {
    InsertRedirect(track, L"D:\\Maps\\x.bun");
    const std::wstring folderKey = Upper((game / L"TRACKS").wstring());
    // An entry for the folder itself, stored without a final separator, so a name that reduces to
    // the folder can be told from one that reduces to the file.
    InsertRedirect(folderKey, L"D:\\Maps");
    for (const wchar_t* name : {L"TRACKS\\L4RA.BUN.", L"TRACKS\\L4RA.BUN. .", L"tracks\\l4ra.bun  ",
                                L"TRACKS\\L4RA.BUN\\.", L"TRACKS\\L4RA.BUN\\X\\.."})
        EXPECT_EQ(Open(name), L"D:\\Maps\\x.bun") << testing::PrintToString(std::wstring(name));
    // Each of these reduces to the folder without a final separator, which is exactly folderKey.
    for (const wchar_t* name : {L"TRACKS/.", L"TRACKS\\X\\..", L"tracks\\."})
        EXPECT_EQ(Open(name), L"D:\\Maps") << testing::PrintToString(std::wstring(name));
    // A final separator stays in the absolute form, and path order tells it apart.
    EXPECT_EQ(Open(L"TRACKS\\"), L"TRACKS\\");
    // A device name is the device wherever it stands; it is not a file of the folder.
    EXPECT_EQ(Open(L"TRACKS\\NUL"), L"TRACKS\\NUL");
}

TEST_F(RecordedOpen, KeysWithLowerCaseLettersNeverMatch) {
    // The hook upper-cases the name before it searches, so this key is out of reach even for a
    // caller who gives it letter for letter.
    const std::wstring lowerKey = (game / L"TRACKS" / L"l4ra.bun").wstring();
    InsertRedirect(lowerKey, L"D:\\Maps\\lower.bun");
    EXPECT_EQ(Open(L"TRACKS\\l4ra.bun"), L"TRACKS\\l4ra.bun");
    EXPECT_EQ(Open(lowerKey.c_str()), lowerKey);
}

TEST_F(RecordedOpen, EmptyAndNullNamesReachTheRealFunctionAsTheyAre) {
    EXPECT_EQ(Open(L""), L"");
    // A null name has no absolute form to look up, and it must arrive as null, not as an empty
    // string.
    EXPECT_EQ(Open(nullptr), std::nullopt);
}

TEST_F(RecordedOpen, NamesLongerThanMaxPathAreMadeAbsoluteToo) {
    // 7 + 400 + 1 + 300 + 4 = 712 characters, well over MAX_PATH (260) even before the folder is
    // put in front, so a fixed buffer of that size could not hold the absolute form.
    const std::wstring name =
        L"tracks\\" + std::wstring(400, L'a') + L"\\" + std::wstring(300, L'b') + L".bun";
    EXPECT_EQ(Open(name.c_str()), name);
    // The key comes from the system's own absolute form of the same relative name, so it depends
    // on the current folder that the fixture has set.
    InsertRedirect(Upper(FullPath(name)), L"long.bun");
    EXPECT_EQ(Open(name.c_str()), L"long.bun");
}

TEST_F(RecordedOpen, OtherArgumentsResultAndLastErrorAreTheRealFunctions) {
    // This and the arguments below differ from those that Open passes, so a value that the hook
    // fixed or dropped would show.
    SECURITY_ATTRIBUTES security{sizeof security, nullptr, TRUE};
    const HANDLE templateFile = reinterpret_cast<HANDLE>(0x5678);
    // Differs from RECORDED_ERROR, so the error on entry and the error on return cannot be
    // mistaken for each other.
    SetLastError(77);
    EXPECT_EQ(HookedCreateFileW(L"x", GENERIC_WRITE, FILE_SHARE_DELETE, &security, CREATE_ALWAYS,
                                FILE_FLAG_SEQUENTIAL_SCAN, templateFile),
              recordedResult);
    // Checked ahead of the other expectations, so that nothing they do can change the thread's
    // last error first.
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

// Reads once, at most 256 bytes, which is enough for the few bytes the tests write. A failed read
// returns a text that matches none of the expected contents.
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
    // TAKEN.BUN is never written, so only the redirection can make its open succeed. The
    // replacement is a relative name, which the system resolves against the current folder, here
    // the game folder.
    InsertRedirect(Upper((game / L"TRACKS" / L"TAKEN.BUN").wstring()), L"MODS\\new.bun");

    FileHandle own(HookedCreateFileW(L"tracks\\own.bun", GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(own);
    EXPECT_EQ(ReadAll(own.get()), "own");
    FileHandle taken(HookedCreateFileW(L"TRACKS\\TAKEN.BUN", GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(taken);
    EXPECT_EQ(ReadAll(taken.get()), "replacement");

    // The cast gives the null pointer the same type as the other elements, without which the
    // list's type could not be deduced.
    for (const wchar_t* name :
         {L"TRACKS\\MISSING.BUN", L"NOFOLDER\\MISSING.BUN", L"", static_cast<const wchar_t*>(nullptr)}) {
        // Cleared before both calls, so that each error read afterwards comes from its own call
        // and not from the one before.
        SetLastError(0);
        // The system's own answer is the reference, so no error code has to be written down for
        // each kind of bad name.
        const HANDLE real = CreateFileW(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        const DWORD realError = GetLastError();
        SetLastError(0);
        const HANDLE hooked = HookedCreateFileW(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(hooked, INVALID_HANDLE_VALUE);
        EXPECT_EQ(real, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), realError) << testing::PrintToString(std::wstring(name ? name : L"(null)"));
    }
}

// The trace's lines, without their CR LF; a line without CR LF stays as it is, so it shows.
std::vector<std::string> TraceLines(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    // A trace that cannot be read gives an empty list, which the tests' line counts then reject.
    const std::string text = ReadBytes(file).value_or("");
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start) + "<no line end>");
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Empty fields between tabs are kept, but getline yields nothing after a final tab. A line with an
// empty last field would therefore count one field fewer than it has.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    for (std::string field; std::getline(stream, field, '\t');) fields.push_back(field);
    return fields;
}

std::string Utf8(const std::wstring& text) {
    // Three bytes per UTF-16 unit is the most UTF-8 needs: a surrogate pair takes four bytes for
    // two units. The call returns the bytes written, or 0 for an empty text, and the string
    // shrinks to that.
    std::string bytes(text.size() * 3, '\0');
    bytes.resize(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                                     static_cast<int>(bytes.size()), nullptr, nullptr));
    return bytes;
}

class TracedOpen : public testing::Test {
  protected:
    // A fatal failure here keeps the test body from running without a trace.
    void SetUp() override { ASSERT_TRUE(StartOpenTrace(game.path(), L"1.2.3")); }
    // Also runs after a test has stopped the trace itself, so a second stop must do no harm. It
    // comes before game is destroyed, while the folder with the trace still exists.
    void TearDown() override { StopOpenTrace(); }

    // The caller owns the handle and has to close it, either through a FileHandle or with
    // CloseHandle.
    HANDLE Open(const wchar_t* name, DWORD access, DWORD disposition) {
        return HookedCreateFileW(name, access, FILE_SHARE_READ, nullptr, disposition, 0, nullptr);
    }

    TempFolder game;
    CurrentFolder current{game.path()};
    const std::filesystem::path trace = game / L"Vantor-opens.log";
};

// The eight fields the tools read, one line per open, the result as the game got it.
TEST_F(TracedOpen, EachOpenIsOneLineOfEightFields) {
    WriteBytes(game / L"TRACKS" / L"Own.bun", "own");
    WriteBytes(game / L"MODS" / L"new.bun", "replacement");
    const std::wstring key = Upper((game / L"TRACKS" / L"TAKEN.BUN").wstring());
    InsertRedirect(key, L"MODS\\new.bun");

    FileHandle taken(Open(L"tracks/taken.bun", GENERIC_READ, OPEN_EXISTING));
    EXPECT_TRUE(taken);
    FileHandle own(Open(L"TRACKS\\Own.bun", GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS));
    EXPECT_TRUE(own);
    // The game sees the last error the system left, although the trace wrote its line since.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    SetLastError(0);
    EXPECT_EQ(Open(L"Missing\u00e9.bun", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // A disposition the system refuses, and a name it cannot hold.
    CreateFileW(L"tab\there\nx", 0x80000000u, FILE_SHARE_READ, nullptr, 9, 0, nullptr);
    const DWORD refusal = GetLastError();
    EXPECT_EQ(Open(L"tab\there\nx", 0x80000000u, 9), INVALID_HANDLE_VALUE);
    EXPECT_EQ(Open(L"", GENERIC_READ, CREATE_NEW), INVALID_HANDLE_VALUE);
    StopOpenTrace();
    EXPECT_EQ(Open(L"after.bun", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);

    const std::vector<std::string> lines = TraceLines(trace);
    ASSERT_EQ(lines.size(), 7u) << ReadBytes(trace).value_or("");
    // The columns' names come first, in the fields' order, then the module and the start.
    EXPECT_EQ(lines[0], "# time\tthread\tname\tkey\treplacement\taccess\tdisposition\tresult");
    EXPECT_TRUE(lines[1].starts_with("# Vantor 1.2.3 file-open trace, started 20")) << lines[1];
    EXPECT_EQ(lines[1].size(),
              std::string("# Vantor 1.2.3 file-open trace, started YYYY-MM-DD HH:MM:SS").size());
    const std::string folder = Utf8(game.path().wstring());
    const std::string upperFolder = Utf8(Upper(game.path().wstring()));
    const std::vector<std::vector<std::string>> expected = {
        {"tracks/taken.bun", Utf8(key), "-> MODS\\new.bun", "read", "open existing", "ok"},
        {"TRACKS\\Own.bun", upperFolder + "\\TRACKS\\OWN.BUN", "not listed", "read/write", "open always",
         "ok"},
        {"Missing\xc3\xa9.bun", upperFolder + "\\MISSING\xc3\x89.BUN", "not listed", "read", "open existing",
         "error 2: " + Utf8(SystemErrorText(2).text)},
        {"tab\\x09here\\x0Ax", upperFolder + "\\TAB\\x09HERE\\x0AX", "not listed", "read", "9",
         "error " + std::to_string(refusal) + ": " + Utf8(SystemErrorText(refusal).text)},
        {"", "", "not listed", "read", "create new", "error 3: " + Utf8(SystemErrorText(3).text)},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::vector<std::string> fields = Fields(lines[i + 2]);
        ASSERT_EQ(fields.size(), 8u) << lines[i + 2];
        EXPECT_EQ(fields[0].size(), 12u) << fields[0]; // HH:MM:SS.mmm
        EXPECT_EQ(fields[1], std::to_string(GetCurrentThreadId()));
        EXPECT_EQ(std::vector<std::string>(fields.begin() + 2, fields.end()), expected[i]) << lines[i + 2];
    }
}

// Game threads open files at once: every line stays whole, and the trace stops at its cap with
// the line that says so.
TEST_F(TracedOpen, ThreadsWriteWholeLinesUntilTheCap) {
    const std::wstring name = L"TRACKS\\" + std::wstring(200, L'n') + L".bun";
    WriteBytes(game / name, "x");
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            while (OpenTraceActive()) CloseHandle(Open(name.c_str(), GENERIC_READ, OPEN_EXISTING));
        });
    }
    for (std::thread& thread : threads) thread.join();

    EXPECT_LE(std::filesystem::file_size(trace), MAX_OPEN_TRACE_BYTES);
    EXPECT_GT(std::filesystem::file_size(trace), MAX_OPEN_TRACE_BYTES - 2000);
    const std::vector<std::string> lines = TraceLines(trace);
    ASSERT_GT(lines.size(), 3u);
    EXPECT_EQ(lines.back(), "# trace stopped: 10 MiB reached");
    size_t broken = 0;
    for (size_t i = 2; i + 1 < lines.size(); ++i) {
        const std::vector<std::string> fields = Fields(lines[i]);
        if (fields.size() != 8 || fields[2] != Utf8(name) || fields[7] != "ok") ++broken;
    }
    EXPECT_EQ(broken, 0u);
}

} // namespace
