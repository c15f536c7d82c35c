// The real module loaded by the stand-in game in a temporary game folder: attach creates the
// adapter and applies its patches, detach writes its state back into the settings (each value
// where it stands in the file, as the file spells it).

#include "games/game_host_process.h"
#include "games/message_box_watcher.h"
#include "games/version_check_text.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace {

class ModuleAttach : public testing::Test {
  protected:
    void LayOut(const char* settings) {
        // An empty file is enough, since the edition is recognised by the file's presence.
        WriteBytes(folder / L"TRACKS" / L"L5RA.BUN", "");
        WriteBytes(folder / L"MODS" / L"Vantor.ini", settings);
        // Three positions make 0 to 2 the valid indexes, so a CurrentIndex of 5 is out of range
        // and 2 is the last that fits.
        WriteBytes(folder / L"GamePositions.txt", "1 1 1 1 a\r\n2 2 2 2 b\r\n3 3 3 3 c\r\n");
        ASSERT_TRUE(std::filesystem::copy_file(ModulePath(), folder / L"Vantor.dll"));
    }

    long Run(MessageBoxWatcher& watcher) {
        // The quotes keep a path with spaces one argument; the host accepts load only with exactly
        // one path after it.
        return RunGameHost(folder.path(), L"load \"" + (folder / L"Vantor.dll").wstring() + L"\"", &watcher);
    }
    std::string Result() { return ReadBytes(folder / L"result.txt").value_or(""); }
    std::string Settings() { return ReadBytes(folder / L"MODS" / L"Vantor.ini").value_or(""); }

    TempFolder folder;
};

TEST_F(ModuleAttach, CarbonPatchedAndStateSavedAtDetach) {
    LayOut("[MAIN]\r\nEnabled=1\r\nValidateEXE=0\r\nSkipFE=1\r\nCurrentIndex=5\r\n");
    MessageBoxWatcher watcher(VERSION_CHECK_CAPTION, IDNO);
    EXPECT_EQ(Run(watcher), 0);
    EXPECT_FALSE(watcher.Seen());
    // 235 is 0xEB, the byte patched into the game's code; skip is the 32-bit flag that SkipFE
    // sets.
    EXPECT_EQ(Result(), "patch=235 skip=1\nunloaded\n");
    const std::string settings = Settings();
    EXPECT_NE(settings.find("CurrentIndex=0\r\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("SkipFE=1\r\n"), std::string::npos) << settings;
    // The file lacked this key, so it is added with spaces around the equals sign, while keys
    // already there keep their tight spelling.
    EXPECT_NE(settings.find("PositionsFilePath = GamePositions.txt\r\n"), std::string::npos) << settings;
}

TEST_F(ModuleAttach, FrontEndKeptStillPatchesCarbonCode) {
    LayOut("[MAIN]\r\nValidateEXE=0\r\nSkipFE=0\r\nCurrentIndex=2\r\n");
    MessageBoxWatcher watcher(VERSION_CHECK_CAPTION, IDNO);
    EXPECT_EQ(Run(watcher), 0);
    EXPECT_FALSE(watcher.Seen());
    EXPECT_EQ(Result(), "patch=235 skip=0\nunloaded\n");
    EXPECT_NE(Settings().find("CurrentIndex=2\r\n"), std::string::npos) << Settings();
}

TEST_F(ModuleAttach, DisabledModuleKeepsTheSettingsAsLoaded) {
    LayOut("[MAIN]\r\nEnabled=0\r\nValidateEXE=1\r\nSkipFE=1\r\nCurrentIndex=5\r\n");
    MessageBoxWatcher watcher(VERSION_CHECK_CAPTION, IDNO);
    EXPECT_EQ(Run(watcher), 0);
    EXPECT_FALSE(watcher.Seen());
    // ValidateEXE=1 brings up no box here, because a disabled module asks nothing and patches
    // nothing.
    EXPECT_EQ(Result(), "patch=0 skip=0\nunloaded\n");
    const std::string settings = Settings();
    EXPECT_NE(settings.find("CurrentIndex=5\r\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("Enabled=0\r\n"), std::string::npos) << settings;
}

TEST_F(ModuleAttach, VersionCheckAnswers) {
    const struct {
        int answer;
        const char* result;
    } cases[] = {
        {IDYES, "patch=235 skip=1\nunloaded\n"},
        {IDNO, "patch=0 skip=0\nunloaded\n"},
    };
    for (const auto& c : cases) {
        // A fresh folder for each answer: the host appends to result.txt, so a second run would
        // add to the first one's lines.
        TempFolder game;
        WriteBytes(game / L"TRACKS" / L"L5RA.BUN", "");
        WriteBytes(game / L"MODS" / L"Vantor.ini",
                   "[MAIN]\r\nValidateEXE=1\r\nSkipFE=1\r\nCurrentIndex=7\r\n");
        ASSERT_TRUE(std::filesystem::copy_file(ModulePath(), game / L"Vantor.dll"));
        MessageBoxWatcher watcher(VERSION_CHECK_CAPTION, c.answer);
        EXPECT_EQ(RunGameHost(game.path(), L"load \"" + (game / L"Vantor.dll").wstring() + L"\"", &watcher),
                  0);
        EXPECT_TRUE(watcher.Seen());
        EXPECT_NE(watcher.Text().find(L"Supported game version: 1.4\n"), std::wstring::npos)
            << watcher.Text();
        EXPECT_EQ(ReadBytes(game / L"result.txt"), c.result);
        // Without an adapter the settings go back as loaded.
        const std::string settings = ReadBytes(game / L"MODS" / L"Vantor.ini").value_or("");
        // Yes creates the adapter, which turns the out-of-range 7 into 0; No leaves 7 untouched.
        EXPECT_NE(settings.find(c.answer == IDYES ? "CurrentIndex=0\r\n" : "CurrentIndex=7\r\n"),
                  std::string::npos)
            << settings;
    }
}

TEST_F(ModuleAttach, CancelEndsTheGameBeforeAnythingIsSaved) {
    LayOut("[MAIN]\r\nValidateEXE=1\r\nCurrentIndex=5\r\n");
    MessageBoxWatcher watcher(VERSION_CHECK_CAPTION, IDCANCEL);
    EXPECT_EQ(Run(watcher), -1);
    EXPECT_TRUE(watcher.Seen());
    // The process ends inside LoadLibraryW, before the host writes its first result.
    EXPECT_EQ(Result(), "");
    // Compared whole, because any save would have added the missing keys.
    EXPECT_EQ(Settings(), "[MAIN]\r\nValidateEXE=1\r\nCurrentIndex=5\r\n");
}

} // namespace
