#include "config/ini_document.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

class IniDocumentTest : public testing::Test {
protected:
    IniDocument LoadText(const std::string& bytes) {
        WriteBytes(file(), bytes);
        return IniDocument(file().wstring(), true);
    }
    std::filesystem::path file() const { return folder / L"test.ini"; }

    TempFolder folder;
};

TEST_F(IniDocumentTest, LookupStripsOneQuoteAtEachEndIndependently) {
    const std::pair<const char*, const wchar_t*> present[] = {
        {"\"abc'", L"abc"}, {"'abc", L"abc"}, {"abc\"", L"abc"}, {"\"\"", L""}, {"a\"b", L"a\"b"},
    };
    for (auto [stored, expected] : present) {
        IniDocument document = LoadText(std::string("[S]\nk = ") + stored + "\n");
        std::wstring value = L"unchanged";
        EXPECT_TRUE(document.TryGetValue(L"S", L"k", value)) << stored;
        EXPECT_EQ(value, expected) << stored;
    }
    for (const char* stored : {"\"", "'", ""}) {
        IniDocument document = LoadText(std::string("[S]\nk = ") + stored + "\n");
        std::wstring value = L"unchanged";
        EXPECT_FALSE(document.TryGetValue(L"S", L"k", value)) << stored;
        EXPECT_EQ(value, L"unchanged");
    }
}

TEST_F(IniDocumentTest, LookupStripsTheStoredValueSoASecondLookupStripsAgain) {
    IniDocument document = LoadText("[S]\nk = ''x''\n");
    std::wstring value;
    ASSERT_TRUE(document.TryGetValue(L"S", L"k", value));
    EXPECT_EQ(value, L"'x'");
    ASSERT_TRUE(document.TryGetValue(L"S", L"k", value));
    EXPECT_EQ(value, L"x");
}

TEST_F(IniDocumentTest, MissingSectionIsCreatedInMemoryOnly) {
    IniDocument document = LoadText("[S]\nk = v\n");
    EXPECT_EQ(document.GetString(L"Other", L"k", L"fallback"), L"fallback");
    EXPECT_EQ(document.sections.count(L"Other"), 1u);
    EXPECT_EQ(ReadBytes(file()), "[S]\nk = v\n");
}

TEST_F(IniDocumentTest, MissingOrEmptyFileGivesAnEmptyDocument) {
    IniDocument missing((folder / L"absent.ini").wstring(), false);
    EXPECT_FALSE(missing.Load());
    EXPECT_TRUE(missing.sections.empty());
    WriteBytes(file(), "");
    IniDocument empty(file().wstring(), false);
    EXPECT_FALSE(empty.Load());
}

TEST_F(IniDocumentTest, SaveRewritesNormalisedAndDropsComments) {
    IniDocument document = LoadText("; header comment\nloose=1\n[B]\n  z=26 ; note\n  a =  1\n[A]\nk='v'\n");
    document.SetValue(L"A", L"new", L"x");
    ASSERT_TRUE(document.Save());
    EXPECT_EQ(ReadBytes(file()), "[]\r\nloose = 1\r\n[A]\r\nk = 'v'\r\nnew = x\r\n[B]\r\na = 1\r\nz = 26\r\n");
}

TEST_F(IniDocumentTest, BytesAbove127SurviveALoadAndSave) {
    IniDocument document = LoadText("[S]\nname = caf\xe9 \x81\xff\n");
    ASSERT_TRUE(document.Save());
    EXPECT_EQ(ReadBytes(file()), "[S]\r\nname = caf\xe9 \x81\xff\r\n");
}

TEST_F(IniDocumentTest, SaveIntoAMissingFolderFailsAndCreatesNothing) {
    IniDocument document((folder / L"MODS" / L"Vantor.ini").wstring(), false);
    document.SetValue(L"S", L"k", L"v");
    EXPECT_FALSE(document.Save());
    EXPECT_FALSE(std::filesystem::exists(folder / L"MODS"));
}

TEST_F(IniDocumentTest, FailedReplacementLeavesTheOldFileWholeAndNoTemporaryFile) {
    IniDocument document = LoadText("[S]\nk = old\n");
    document.SetValue(L"S", L"k", L"new");
    // A handle that does not share deletion keeps the file from being replaced.
    HANDLE holder = CreateFileW(file().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(document.Save());
    CloseHandle(holder);
    EXPECT_EQ(ReadBytes(file()), "[S]\nk = old\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

} // namespace
