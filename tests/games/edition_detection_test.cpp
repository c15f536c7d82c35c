// Edition detection in temporary game folders: in this process by folder, and through the
// stand-in game executable, whose own folder is the game folder.

#include "games/game_adapter_factory.h"
#include "games/game_host_process.h"
#include "games/message_box_watcher.h"
#include "games/version_check_text.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace {

// Creates an adapter just to read its name; a null edition becomes "none", the word the host
// program also writes when it gets no adapter.
std::string DetectedName(const std::filesystem::path& folder) {
    const GameEdition* edition = DetectEdition(folder);
    return edition ? edition->create()->GetEditionName() : "none";
}

TEST(EditionDetection, ProbesInOrder) {
    // The rows with several files fix the priority: World's file beats Underground 2's, Most
    // Wanted's beats Carbon's and Undercover's, ProStreet's beats Undercover's. A folder with a
    // probed name counts like a file, while the right name outside TRACKS or with a suffix does
    // not.
    const struct {
        std::vector<const wchar_t*> files;
        std::vector<const wchar_t*> folders;
        const char* edition;
    } cases[] = {
        {{}, {}, "none"},
        {{}, {L"TRACKS"}, "none"},
        {{L"gameplay.dll"}, {}, "World"},
        {{L"TRACKS/L4RA.BUN"}, {}, "Underground 2"},
        {{L"TRACKS/L2RA.BUN"}, {}, "Most Wanted"},
        {{L"TRACKS/L5RA.BUN"}, {}, "Carbon"},
        {{L"TRACKS/L6R_FE.BUN"}, {}, "ProStreet"},
        {{L"TRACKS/L8R_MW2.BUN"}, {}, "Undercover"},
        {{L"TRACKS/L4RA.BUN", L"gameplay.dll"}, {}, "World"},
        {{L"TRACKS/L8R_MW2.BUN", L"TRACKS/L5RA.BUN", L"TRACKS/L2RA.BUN"}, {}, "Most Wanted"},
        {{L"TRACKS/L8R_MW2.BUN", L"TRACKS/L6R_FE.BUN"}, {}, "ProStreet"},
        {{}, {L"TRACKS/L5RA.BUN"}, "Carbon"},
        {{}, {L"gameplay.dll"}, "World"},
        {{L"L5RA.BUN", L"TRACKS/L5RA.BUN.bak", L"TRACKS/HotPositionL5RA.HOT"}, {}, "none"},
    };
    // Each row gets a new folder, as files of an earlier row could win the probing.
    for (const auto& c : cases) {
        TempFolder folder;
        for (const wchar_t* file : c.files) WriteBytes(folder / file, "");
        for (const wchar_t* sub : c.folders) std::filesystem::create_directories(folder / sub);
        EXPECT_EQ(DetectedName(folder.path()), c.edition) << c.edition;
    }
}

// Runs the detection in the game folder; `watcher` answers the game's version-check box.
std::string RunDetect(const TempFolder& folder, const wchar_t* arguments, MessageBoxWatcher& watcher) {
    EXPECT_EQ(RunGameHost(folder.path(), arguments, &watcher), 0);
    // A missing result file reads as an empty string, which matches no expected result. The host
    // ends its line with a bare \n, so one character is all there is to strip.
    std::string result = ReadBytes(folder / L"result.txt").value_or("");
    if (!result.empty() && result.back() == '\n') result.pop_back();
    return result;
}

// Files of two editions are present and World's wins, as in the probe order above.
TEST(EditionDetection, GameFolderOfTheRunningExecutable) {
    TempFolder folder;
    WriteBytes(folder / L"gameplay.dll", "");
    WriteBytes(folder / L"TRACKS" / L"L4RA.BUN", "");
    WriteBytes(folder / L"GamePositions.txt", "1 1 1 1 a\r\n2 2 2 2 b\r\n3 3 3 3 c\r\n");
    MessageBoxWatcher watcher(VERSION_CHECK_CAPTION, IDNO);
    // The adapter starts with the saved positions loaded and the index kept (2 of 3).
    EXPECT_EQ(RunDetect(folder, L"detect 1 0", watcher), "World index=2 count=3");
    EXPECT_FALSE(watcher.Seen());
}

TEST(EditionDetection, FolderNamedLikeAProbeFile) {
    TempFolder folder;
    std::filesystem::create_directories(folder / L"TRACKS" / L"L5RA.BUN");
    MessageBoxWatcher watcher(VERSION_CHECK_CAPTION, IDNO);
    // The host asks for index 2, but without a positions file the list is empty and the index
    // comes back as 0.
    EXPECT_EQ(RunDetect(folder, L"detect 1 0", watcher), "Carbon index=0 count=0");
    EXPECT_FALSE(watcher.Seen());
}

// Carbon's file is present and the version check is on, so Enabled = 0 alone has to keep both the
// adapter and the box away.
TEST(EditionDetection, DisabledModuleProbesNothingAndAsksNothing) {
    TempFolder folder;
    WriteBytes(folder / L"TRACKS" / L"L5RA.BUN", "");
    MessageBoxWatcher watcher(VERSION_CHECK_CAPTION, IDNO);
    EXPECT_EQ(RunDetect(folder, L"detect 0 1", watcher), "none");
    EXPECT_FALSE(watcher.Seen());
}

// With No the process goes on: the host still writes its result and exits with 0, unlike with
// Cancel below.
TEST(EditionDetection, DeclinedVersionCheckCreatesNoAdapter) {
    TempFolder folder;
    WriteBytes(folder / L"TRACKS" / L"L6R_FE.BUN", "");
    MessageBoxWatcher watcher(VERSION_CHECK_CAPTION, IDNO);
    EXPECT_EQ(RunDetect(folder, L"detect 1 1", watcher), "none");
    EXPECT_TRUE(watcher.Seen());
    EXPECT_NE(watcher.Text().find(L"Supported game version: 1.1\n"), std::wstring::npos) << watcher.Text();
}

TEST(EditionDetection, CancelEndsTheProcess) {
    TempFolder folder;
    WriteBytes(folder / L"TRACKS" / L"L8R_MW2.BUN", "");
    MessageBoxWatcher watcher(VERSION_CHECK_CAPTION, IDCANCEL);
    EXPECT_EQ(RunGameHost(folder.path(), L"detect 1 1", &watcher), -1);
    EXPECT_TRUE(watcher.Seen());
    EXPECT_NE(watcher.Text().find(L"Supported game version: 1.0\n"), std::wstring::npos) << watcher.Text();
    // The host writes its result after CreateGameAdapter returns, so a missing file shows that the
    // process ended inside that call.
    EXPECT_FALSE(std::filesystem::exists(folder / L"result.txt"));
}

} // namespace
