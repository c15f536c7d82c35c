// The version check with the real message box.

#include "games/game_version_check.h"
#include "games/message_box_watcher.h"
#include "games/version_check_text.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// Follows e_lfanew from the DOS header to the NT headers and adds the base 0x400000 to the
// relative entry point: 0x1000 would give 0x401000. The second check rules out a relative entry
// point of zero.
TEST(VersionCheck, ReadsTheEntryPointFromTheImageHeader) {
    const auto* image = reinterpret_cast<const unsigned char*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(image + dos->e_lfanew);
    EXPECT_EQ(GetRunningEntryPoint(), nt->OptionalHeader.AddressOfEntryPoint + 0x400000u);
    EXPECT_NE(GetRunningEntryPoint(), 0x400000u);
}

// The running entry point is passed as the supported one, so the two must match. If a box did
// appear, its No would make the call return false.
TEST(VersionCheck, MatchingBuildAsksNothing) {
    MessageBoxWatcher watcher(VERSION_CHECK_CAPTION, IDNO);
    EXPECT_TRUE(CheckGameVersion(GetRunningEntryPoint(), L"1.4"));
    EXPECT_FALSE(watcher.Seen());
}

TEST(VersionCheck, OtherBuildAsksAndFollowsTheAnswer) {
    // The message names the entry point of the running program, not the supported one passed to
    // the check.
    const std::wstring expectedText = L"The current game version is not supported (" +
                                      FormatEntryPoint(GetRunningEntryPoint()) +
                                      L"). \n\nSupported game version: 1.4\n\nWould you like to activate the "
                                      L"Vantor anyway?";
    for (int answer : {IDYES, IDNO}) {
        MessageBoxWatcher watcher(L"Compatibility Check - Rallex-Vantor by Orrindel", answer);
        // Any value other than this test program's own entry point brings up the question.
        EXPECT_EQ(CheckGameVersion(0x87E926, L"1.4"), answer == IDYES);
        EXPECT_TRUE(watcher.Seen());
        EXPECT_EQ(watcher.Text(), expectedText);
        EXPECT_TRUE(watcher.HadYesNoCancel());
    }
}

} // namespace
