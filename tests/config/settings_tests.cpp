#include "base/module_log.h"
#include "config/settings.h"

#include "support/code_page.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

class SettingsTest : public testing::Test {
  protected:
    Settings LoadFrom(const std::string& bytes) {
        WriteBytes(file(), bytes);
        Settings settings;
        settings.Load(file().wstring());
        return settings;
    }
    std::filesystem::path file() const { return folder / L"MODS" / L"Vantor.ini"; }

    TempFolder folder;
};

TEST_F(SettingsTest, DefaultsWithoutAFile) {
    Settings settings;
    settings.Load(file().wstring());
    EXPECT_EQ(settings.iniPath, file().wstring());
    EXPECT_EQ(settings.CurrentIndex, 0);
    EXPECT_EQ(settings.PositionsFilePath, L"GamePositions.txt");
    EXPECT_FALSE(settings.SkipFE);
    EXPECT_TRUE(settings.Enabled);
    EXPECT_FALSE(settings.Windowed);
    EXPECT_TRUE(settings.ValidateEXE);
    EXPECT_EQ(settings.FontSize1, 14u);
    EXPECT_EQ(settings.FontSize2, 32u);
    EXPECT_FALSE(settings.TraceFileOpens);
    EXPECT_FALSE(settings.ReloadRedirectList);
}

TEST_F(SettingsTest, DebugSwitchesAreOnOnlyWithOneUnderDebug) {
    for (const auto& [key, field] : {std::pair{"TraceFileOpens", &Settings::TraceFileOpens},
                                     std::pair{"ReloadRedirectList", &Settings::ReloadRedirectList}}) {
        SCOPED_TRACE(key);
        const std::string value = std::string(key) + " = ";
        EXPECT_TRUE(LoadFrom("[DEBUG]\n" + value + "1\n").*field);
        EXPECT_FALSE(LoadFrom("[DEBUG]\n" + value + "yes\n").*field);
        EXPECT_FALSE(LoadFrom("[debug]\n" + value + "1\n").*field);
        EXPECT_FALSE(LoadFrom("[MAIN]\n" + value + "1\n").*field);
    }
}

// The log says each value and where it came from: the file, the default, or a value the file
// held that is not valid.
TEST_F(SettingsTest, TheLogNamesEachValueAndItsSource) {
    std::filesystem::create_directories(folder / L"MODS");
    StartModuleLog(folder / L"MODS");
    LoadFrom("[MAIN]\nEnabled = 0\nWindowed = true\nCurrentIndex = 12abc\nPositionsFilePath = 'D:\\p.txt'\n"
             "[UI]\nFontSize1 = 65\nFontSize2 = 20\n[DEBUG]\nTraceFileOpens = 1\n");
    StopModuleLog();
    const std::string log = ReadBytes(folder / L"MODS" / L"Vantor.log").value_or("");
    for (const char* line : {
             " Setting [MAIN] Enabled = 0 (from the file)\r\n",
             " Setting [MAIN] ValidateEXE = 1 (the default: the file does not set it)\r\n",
             " Setting [MAIN] CurrentIndex = 12: the file holds \"12abc\", which is not a valid value, so it "
             "reads "
             "as the value shown\r\n",
             " Setting [MAIN] PositionsFilePath = D:\\p.txt (from the file)\r\n",
             " Setting [MAIN] SkipFE = 0 (the default: the file does not set it)\r\n",
             " Setting [MAIN] Windowed = 0: the file holds \"true\", which is not a valid value, so it reads "
             "as "
             "the value shown\r\n",
             " Setting [UI] FontSize1 = 14: the file holds \"65\", which is not a valid value, so the "
             "default is "
             "used\r\n",
             " Setting [UI] FontSize2 = 20 (from the file)\r\n",
             " Setting [DEBUG] TraceFileOpens = 1 (from the file)\r\n",
             " Setting [DEBUG] ReloadRedirectList = 0 (the default: the file does not set it)\r\n",
         })
        EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
}

// Quotes are stripped before the comparison, so '1' is true, while 01 and 1x are not the single
// character and give false.
TEST_F(SettingsTest, BooleansAreTrueOnlyForTheSingleCharacterOne) {
    const std::pair<const char*, bool> cases[] = {
        {"1", true},   {"0", false},  {"true", false}, {"yes", false},
        {"01", false}, {"1x", false}, {"'1'", true},
    };
    for (auto [text, expected] : cases) {
        // The same text goes to a setting that is off by default and to one that is on, which
        // shows that an invalid text means false and not the default.
        Settings settings =
            LoadFrom(std::string("[MAIN]\nWindowed = ") + text + "\nEnabled = " + text + "\n");
        EXPECT_EQ(settings.Windowed, expected) << text;
        EXPECT_EQ(settings.Enabled, expected) << text;
    }
    // A setting without a value keeps its default, unlike one with an invalid text: the lone quote
    // after Enabled and the bare key ValidateEXE both leave true in place.
    Settings empty = LoadFrom("[MAIN]\nWindowed =\nEnabled = \"\nValidateEXE\n");
    EXPECT_FALSE(empty.Windowed);
    EXPECT_TRUE(empty.Enabled);
    EXPECT_TRUE(empty.ValidateEXE);
}

// Font sizes from 1 to 64 are accepted; anything outside gives the default, 14 or 32, and not the
// nearest limit. CurrentIndex has no such range and may be negative.
TEST_F(SettingsTest, NumbersAndFontSizeClamp) {
    struct Case {
        const char* text;
        int32_t index;
        uint32_t font1;
        uint32_t font2;
    };
    // Numbers are read first and checked afterwards: -5 and 4294967296 read as 0 and 4294967295 as
    // itself, and all three fail the range, while 20pt reads as 20 and passes.
    const Case cases[] = {
        {"[MAIN]\nCurrentIndex = -3\n[UI]\nFontSize1 = 65\nFontSize2 = 0\n", -3, 14, 32},
        {"[MAIN]\nCurrentIndex = 99999999999\n[UI]\nFontSize1 = -5\nFontSize2 = 64\n", 0, 14, 64},
        {"[MAIN]\nCurrentIndex = 12abc\n[UI]\nFontSize1 = 1\nFontSize2 = 20pt\n", 12, 1, 20},
        {"[MAIN]\nCurrentIndex = abc\n[UI]\nFontSize1 = 4294967296\nFontSize2 = 4294967295\n", 0, 14, 32},
    };
    for (const Case& c : cases) {
        Settings settings = LoadFrom(c.text);
        EXPECT_EQ(settings.CurrentIndex, c.index) << c.text;
        EXPECT_EQ(settings.FontSize1, c.font1) << c.text;
        EXPECT_EQ(settings.FontSize2, c.font2) << c.text;
    }
}

// Blanks inside the quotes belong to the path and stay. A lone quote holds no value, so the
// default name is used.
TEST_F(SettingsTest, PositionsPathLosesItsQuotesButNothingElse) {
    EXPECT_EQ(LoadFrom("[MAIN]\nPositionsFilePath = 'My Spots.txt'\n").PositionsFilePath, L"My Spots.txt");
    EXPECT_EQ(LoadFrom("[MAIN]\nPositionsFilePath = \" padded \"\n").PositionsFilePath, L" padded ");
    EXPECT_EQ(LoadFrom("[MAIN]\nPositionsFilePath = \"\n").PositionsFilePath, L"GamePositions.txt");
}

// The file is 8-bit text in the process code page: a path with letters beyond ASCII names
// the file the player typed, and goes back into the file as it was written.
TEST_F(SettingsTest, PositionsPathIsTextInTheProcessCodePage) {
    const std::wstring typed = L"Trasy \u0160umava \u0152uvre \u20AC.txt";
    const std::string bytes = InProcessCodePage(typed);
    ASSERT_TRUE(CodePageMatters(typed))
        << "code page " << GetACP() << " cannot show the fault with these letters";

    Settings settings = LoadFrom("[MAIN]\r\nPositionsFilePath = " + bytes + "\r\nCurrentIndex = 2\r\n");
    EXPECT_EQ(settings.PositionsFilePath, typed);
    settings.Save();
    EXPECT_EQ(ReadBytes(file()),
              "[MAIN]\r\nPositionsFilePath = " + bytes +
                  "\r\nCurrentIndex = 2\r\nEnabled = 1\r\nValidateEXE = 1\r\nSkipFE = 0\r\n"
                  "Windowed = 0\r\n[UI]\r\nFontSize1 = 14\r\nFontSize2 = 32\r\n");
}

// The save keeps the player's file: a section named in another case is another section, and
// the keys the file lacks go at the end of MAIN's first part; everything else stays as written.
TEST_F(SettingsTest, SectionNamesAreCaseSensitiveAndSaveKeepsForeignContent) {
    Settings settings = LoadFrom("; comment\n[main]\nSkipFE = 1\n[MAIN]\nExtra = kept\n\n[Other]\nk = v\n");
    EXPECT_FALSE(settings.SkipFE);
    settings.Save();
    EXPECT_EQ(ReadBytes(file()),
              "; comment\n[main]\nSkipFE = 1\n[MAIN]\nExtra = kept\nEnabled = 1\nValidateEXE = 1\n"
              "CurrentIndex = 0\nPositionsFilePath = GamePositions.txt\nSkipFE = 0\nWindowed = 0\n\n"
              "[Other]\nk = v\n[UI]\nFontSize1 = 14\nFontSize2 = 32\n");
}

// Odd spacing, comments after values, a key given twice and a section met twice all stay; the
// values the module changed are changed where it read them (the key's first line), and only
// those. Values it reads as what it writes back (quoted, or with spaces) stay as written.
TEST_F(SettingsTest, SaveChangesOnlyTheValuesThatChanged) {
    const std::string before = "[MAIN]\r\n"
                               "   Enabled=   '1'    ; keep it on\r\n"
                               "CurrentIndex = 3 ; last used\r\n"
                               "CurrentIndex = 8\r\n"
                               "Windowed\t=\ttrue // wrong on purpose\r\n"
                               "[UI]\r\n"
                               "FontSize1 = 65\r\n"
                               "[MAIN]\r\n"
                               "SkipFE = 1\r\n"
                               "PositionsFilePath = \"My Spots.txt\"\r\n"
                               "ValidateEXE = 1\r\n"
                               "Mine = 2\r\n"
                               "[UI]\r\n"
                               "FontSize2 = 20\r\n"
                               "FontSize2 = 30\r\n";
    Settings settings = LoadFrom(before);
    EXPECT_EQ(settings.CurrentIndex, 3);
    EXPECT_TRUE(settings.SkipFE);
    EXPECT_EQ(settings.FontSize2, 20u);
    settings.CurrentIndex = 5;
    settings.SkipFE = false;
    settings.Save();
    EXPECT_EQ(ReadBytes(file()), "[MAIN]\r\n"
                                 "   Enabled=   '1'    ; keep it on\r\n"
                                 "CurrentIndex = 5 ; last used\r\n"
                                 "CurrentIndex = 8\r\n"
                                 "Windowed\t=\t0 // wrong on purpose\r\n"
                                 "[UI]\r\n"
                                 "FontSize1 = 14\r\n"
                                 "[MAIN]\r\n"
                                 "SkipFE = 0\r\n"
                                 "PositionsFilePath = \"My Spots.txt\"\r\n"
                                 "ValidateEXE = 1\r\n"
                                 "Mine = 2\r\n"
                                 "[UI]\r\n"
                                 "FontSize2 = 20\r\n"
                                 "FontSize2 = 30\r\n");
}

TEST_F(SettingsTest, SaveWritesTheCurrentValues) {
    Settings settings = LoadFrom("");
    settings.CurrentIndex = -1;
    settings.PositionsFilePath = L"D:\\spots.txt";
    settings.SkipFE = true;
    settings.Enabled = false;
    settings.Windowed = true;
    settings.ValidateEXE = false;
    settings.FontSize1 = 9;
    settings.FontSize2 = 64;
    settings.TraceFileOpens = true;
    settings.ReloadRedirectList = true;
    settings.Save();
    EXPECT_EQ(ReadBytes(file()), "[MAIN]\r\nEnabled = 0\r\nValidateEXE = 0\r\nCurrentIndex = -1\r\n"
                                 "PositionsFilePath = D:\\spots.txt\r\nSkipFE = 1\r\nWindowed = 1\r\n[UI]\r\n"
                                 "FontSize1 = 9\r\nFontSize2 = 64\r\n[DEBUG]\r\nTraceFileOpens = 1\r\n"
                                 "ReloadRedirectList = 1\r\n");

    // Once in the file, a switch stays there when it is turned off again.
    Settings traced = LoadFrom("[DEBUG]\r\nReloadRedirectList = 1\r\nTraceFileOpens = 1\r\n");
    traced.TraceFileOpens = false;
    traced.ReloadRedirectList = false;
    traced.Save();
    const std::string kept = "[DEBUG]\r\nReloadRedirectList = 0\r\nTraceFileOpens = 0\r\n[MAIN]";
    EXPECT_EQ(ReadBytes(file()).value_or("").substr(0, kept.size()), kept);
}

} // namespace
