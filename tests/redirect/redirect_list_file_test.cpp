/*
 * Writes small list files to a temporary folder, has them read into the process-wide redirect
 * table and checks what FindRedirect then returns. The table outlives each test, so the tests use
 * keys under different folders, and the one that expects no change compares sizes instead of
 * expecting an empty table.
 */
#include "base/win_handle.h"
#include "redirect/redirect_list_file.h"
#include "redirect/redirect_table.h"
#include "support/temp_folder.h"
#include "support/utf16_file.h"

#include <gtest/gtest.h>

#include <windows.h>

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
    const size_t before = redirectTable.Size();
    ReadRedirectListFile(folder / L"Vantor.dat");
    ReadRedirectListFile(folder / L"MODS" / L"Vantor.dat");
    // The path of a folder exists but cannot be read as a list.
    ReadRedirectListFile(folder.path());
    EXPECT_EQ(redirectTable.Size(), before);
}

} // namespace
