// The followed list in this process: the looks are made here, by this thread, so each case sees
// exactly what one look does (no hook is attached; the process table is the one the looks
// replace).
#include "base/module_log.h"
#include "base/win_handle.h"
#include "redirect/published_redirect_table.h"
#include "redirect/redirect_list_file.h"
#include "redirect/redirect_list_follower.h"
#include "support/temp_folder.h"
#include "support/utf16_file.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// The tick count the looks are timed by may lag the clock by a tick or two.
constexpr DWORD UNTIL_DUE = REDIRECT_LIST_CHECK_MS + 50;
// Generous for a loaded machine or the emulated guest; a case leaves as soon as its condition holds.
constexpr ULONGLONG LIMIT_MS = 30000;

class FollowedList : public testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(mods);
        StartModuleLog(mods);
        // The process table starts empty: other cases of this process have filled it.
        auto empty = std::make_unique<RedirectTable>();
        ASSERT_TRUE(publishedRedirectTable.Replace(empty));
        Write(L"C:\\GAME\\A.BUN|D:\\A1|C:\\GAME\\B.BUN|D:\\B1|", 60);
        FollowRedirectList(list, ReadRedirectListFile(list));
    }
    void TearDown() override {
        StopModuleLog();
        // The other cases' opens go on looking, at a list that stays missing as it was.
        FollowRedirectList(folder / L"gone" / L"Vantor.dat", {});
    }

    // Writes the list, its time `secondsAgo` in the past (so that it has settled), or ahead of
    // the clock when negative, as another machine's clock on a network drive may be.
    void Write(const std::wstring& text, int secondsAgo) {
        WriteBytes(list, Utf16LittleEndianFile(text));
        FileHandle file(CreateFileW(list.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        ULARGE_INTEGER time{{now.dwLowDateTime, now.dwHighDateTime}};
        time.QuadPart -= static_cast<long long>(secondsAgo) * 10000000;
        const FILETIME written{time.LowPart, time.HighPart};
        ASSERT_TRUE(SetFileTime(file.get(), nullptr, nullptr, &written));
    }

    static std::wstring Found(const wchar_t* key) {
        const wchar_t* found = FindRedirect(key);
        return found ? found : L"(none)";
    }

    // Looks as the game's opens would, until `done` holds; false when it never does.
    static bool LookUntil(const std::function<bool()>& done) {
        const ULONGLONG limit = GetTickCount64() + LIMIT_MS;
        while (!done()) {
            if (GetTickCount64() > limit) return false;
            Sleep(10);
            CheckRedirectListWhenDue();
        }
        return true;
    }

    std::string Log() const { return ReadBytes(mods / L"Vantor.log").value_or(""); }
    bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }

    TempFolder folder;
    const std::filesystem::path mods = folder / L"MODS";
    const std::filesystem::path list = mods / L"Vantor.dat";
};

// Read as at start (the first entry of a key wins, keys that can never match are named), and
// the log line counts what changed against the list before.
TEST_F(FollowedList, AChangeIsReadAsAtStartAndCounted) {
    EXPECT_TRUE(Logged("Vantor.dat is followed while the game runs"));
    Write(L"C:\\GAME\\A.BUN|D:\\A2|C:\\GAME\\C.BUN|D:\\C2|C:\\GAME\\A.BUN|D:\\A3|C:\\Game\\d.bun|x|", 60);
    ASSERT_TRUE(LookUntil([] { return Found(L"C:\\GAME\\C.BUN") != L"(none)"; })) << Log();
    EXPECT_EQ(Found(L"C:\\GAME\\A.BUN"), L"D:\\A2");
    EXPECT_EQ(Found(L"C:\\GAME\\B.BUN"), L"(none)");
    for (const char* line :
         {"Vantor.dat read again after a change: 3 entries used of 4 read; against the list before, 2 "
          "entries "
          "added, 1 entry removed, 1 entry changed\r\n",
          "Redirect list entry 3 ignored: an earlier entry has the same key C:\\GAME\\A.BUN\r\n",
          "Redirect list entry 4 can never match, as it holds lower-case letters: C:\\Game\\d.bun\r\n"})
        EXPECT_TRUE(Logged(line)) << line << " in\n" << Log();
}

// A list with a time ahead of the clock settles by staying unchanged; one held open for writing
// is read once it is closed.
TEST_F(FollowedList, AListStillBeingWrittenIsReadOnceItHasSettled) {
    Sleep(UNTIL_DUE);
    Write(L"C:\\GAME\\A.BUN|D:\\ahead|", -3600);
    CheckRedirectListWhenDue();
    EXPECT_EQ(Found(L"C:\\GAME\\A.BUN"), L"D:\\A1");
    ASSERT_TRUE(LookUntil([] { return Found(L"C:\\GAME\\A.BUN") == L"D:\\ahead"; })) << Log();

    Write(L"C:\\GAME\\A.BUN|D:\\held|", 60);
    {
        FileHandle writer(CreateFileW(list.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(writer);
        const std::string held =
            "Vantor.dat has changed and another program has it open for writing, so it is read "
            "once that program has closed it\r\n";
        ASSERT_TRUE(LookUntil([&] { return Logged(held); })) << Log();
        // Looks go on while it is held, and say so once.
        for (int i = 0; i < 3; ++i) {
            Sleep(UNTIL_DUE);
            CheckRedirectListWhenDue();
        }
        EXPECT_EQ(Found(L"C:\\GAME\\A.BUN"), L"D:\\ahead");
        const std::string log = Log();
        EXPECT_EQ(log.find(held), log.rfind(held));
    }
    EXPECT_TRUE(LookUntil([] { return Found(L"C:\\GAME\\A.BUN") == L"D:\\held"; })) << Log();
}

// A list that cannot be read (a folder in its place) leaves the entries as they were; a deleted
// list empties the table.
TEST_F(FollowedList, AnUnreadableListChangesNothingAndADeletedOneEmptiesTheTable) {
    ASSERT_TRUE(DeleteFileW(list.c_str()));
    ASSERT_TRUE(CreateDirectoryW(list.c_str(), nullptr));
    const std::string unreadable =
        "Vantor.dat has changed but cannot be read, so the table in use (2 entries) stays as it was: ";
    ASSERT_TRUE(LookUntil([&] { return Logged(unreadable); })) << Log();
    EXPECT_EQ(Found(L"C:\\GAME\\B.BUN"), L"D:\\B1");

    ASSERT_TRUE(RemoveDirectoryW(list.c_str()));
    ASSERT_TRUE(LookUntil([] { return publishedRedirectTable.Current().Size() == 0; })) << Log();
    EXPECT_TRUE(Logged("Vantor.dat was deleted, so no file is redirected any more (2 entries removed)\r\n"))
        << Log();
}

} // namespace
