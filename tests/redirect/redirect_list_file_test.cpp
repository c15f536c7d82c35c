#include "base/module_log.h"
#include "base/win_handle.h"
#include "redirect/published_redirect_table.h"
#include "redirect/redirect_list_file.h"
#include "support/temp_folder.h"
#include "support/utf16_file.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

TEST(RedirectListFile, ReadsPairsIntoTheProcessTable) {
    TempFolder folder;
    // Keys and values alternate, each ended by a bar. The third pair repeats the first key, and
    // its X must not replace the earlier value.
    WriteBytes(folder / L"Vantor.dat",
               Utf16LittleEndianFile(
                   L"C:\\FILE\\ONE.BUN|D:\\Mods\\One.bun|C:/FILE//TWO.BUN|Two \u00e9|C:\\FILE\\ONE.BUN|X|"));
    ReadRedirectListFile(folder / L"Vantor.dat");
    ASSERT_NE(FindRedirect(L"C:\\FILE\\ONE.BUN"), nullptr);
    EXPECT_STREQ(FindRedirect(L"C:\\FILE\\ONE.BUN"), L"D:\\Mods\\One.bun");
    ASSERT_NE(FindRedirect(L"C:\\FILE\\TWO.BUN"), nullptr);
    EXPECT_STREQ(FindRedirect(L"C:\\FILE\\TWO.BUN"), L"Two \u00e9");
}

TEST(RedirectListFile, ReadsAFileThatAnotherHandleHasOpenForWriting) {
    TempFolder folder;
    WriteBytes(folder / L"Vantor.dat", Utf16LittleEndianFile(L"C:\\SHARED\\A.BUN|B|"));
    // Stays open while the list is read. The reader has to share write access, or the system would
    // refuse its open.
    FileHandle writer(CreateFileW((folder / L"Vantor.dat").c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(writer);
    ReadRedirectListFile(folder / L"Vantor.dat");
    ASSERT_NE(FindRedirect(L"C:\\SHARED\\A.BUN"), nullptr);
    EXPECT_STREQ(FindRedirect(L"C:\\SHARED\\A.BUN"), L"B");
}

TEST(RedirectListFile, MissingFileOrFolderAddsNothing) {
    TempFolder folder;
    const size_t before = publishedRedirectTable.Current().Size();
    ReadRedirectListFile(folder / L"Vantor.dat");
    ReadRedirectListFile(folder / L"MODS" / L"Vantor.dat");
    ReadRedirectListFile(folder.path());
    EXPECT_EQ(publishedRedirectTable.Current().Size(), before);
}

// The log counts in words, in the singular or the plural as the count asks, for the entries and
// for the problems past the ten it names.
TEST(RedirectListFile, TheLogCountsInWords) {
    TempFolder folder;
    const std::filesystem::path list = folder / L"Vantor.dat";
    // Keys of their own: the table is the process's, and a key it holds already is a duplicate.
    const auto keys = [](const wchar_t* prefix, int count) {
        std::wstring text;
        for (int i = 0; i < count; ++i)
            text += L"C:\\COUNTED\\" + std::wstring(prefix) + std::to_wstring(i) + L".BUN|X|";
        return text;
    };
    std::wstring twelveTimesOneKey; // ten duplicates named, one counted
    for (int i = 0; i < 12; ++i) twelveTimesOneKey += keys(L"SAME", 1);
    const struct {
        std::wstring text;
        std::string line;
    } cases[] = {
        {keys(L"ONE", 1), ": 1 entry used of 1 read\r\n"},
        {L"", ": 0 entries used of 0 read\r\n"},
        {keys(L"TWO", 2) + keys(L"TWO", 1), ": 2 entries used of 3 read\r\n"},
        {twelveTimesOneKey, " Redirect list: 1 more entry ignored as an earlier entry has the same key\r\n"},
        {keys(L"lower", 12), " Redirect list: 2 more keys can never match\r\n"},
    };
    for (const auto& listed : cases) {
        SCOPED_TRACE(listed.line);
        WriteBytes(list, Utf16LittleEndianFile(listed.text));
        StartModuleLog(folder.path());
        ReadRedirectListFile(list);
        StopModuleLog();
        const std::string log = ReadBytes(folder / L"Vantor.log").value_or("");
        EXPECT_NE(log.find(listed.line), std::string::npos) << log;
    }
}

} // namespace
