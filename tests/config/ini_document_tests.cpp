#include "config/ini_document.h"

#include "support/held_file.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>

namespace {

class IniDocumentTest : public testing::Test {
  protected:
    // Rewrites the file on each call, so a loop that calls it starts every case from a fresh
    // document. The true makes the constructor load the file; with false the document starts
    // empty.
    IniDocument LoadText(const std::string& bytes) {
        WriteBytes(file(), bytes);
        return IniDocument(file().wstring(), true);
    }
    std::filesystem::path file() const { return folder / L"test.ini"; }

    // GoogleTest builds a new fixture for each test, so no file carries over from one test to the
    // next.
    TempFolder folder;
};

// The two ends are treated separately and need not match: "abc' loses both quotes, 'abc only its
// first, and a quote in the middle stays. A pair of quotes with nothing between is a present,
// empty value.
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
    // A lone quote or nothing at all counts as no value: the lookup returns false and must leave
    // the caller's string alone.
    for (const char* stored : {"\"", "'", ""}) {
        IniDocument document = LoadText(std::string("[S]\nk = ") + stored + "\n");
        std::wstring value = L"unchanged";
        EXPECT_FALSE(document.TryGetValue(L"S", L"k", value)) << stored;
        EXPECT_EQ(value, L"unchanged");
    }
}

// A lookup changes the document: ''x'' is stored as 'x' after the first call and as x after the
// second.
TEST_F(IniDocumentTest, LookupStripsTheStoredValueSoASecondLookupStripsAgain) {
    IniDocument document = LoadText("[S]\nk = ''x''\n");
    std::wstring value;
    ASSERT_TRUE(document.TryGetValue(L"S", L"k", value));
    EXPECT_EQ(value, L"'x'");
    ASSERT_TRUE(document.TryGetValue(L"S", L"k", value));
    EXPECT_EQ(value, L"x");
}

// Asking for a key in an unknown section adds that section, empty, to the map; the file keeps its
// bytes because nothing has called Save.
TEST_F(IniDocumentTest, MissingSectionIsCreatedInMemoryOnly) {
    IniDocument document = LoadText("[S]\nk = v\n");
    EXPECT_EQ(document.GetString(L"Other", L"k", L"fallback"), L"fallback");
    EXPECT_EQ(document.sections.count(L"Other"), 1u);
    EXPECT_EQ(ReadBytes(file()), "[S]\nk = v\n");
}

// Load returns false for a file of zero bytes just as for one that does not exist.
TEST_F(IniDocumentTest, MissingOrEmptyFileGivesAnEmptyDocument) {
    IniDocument missing((folder / L"absent.ini").wstring(), false);
    EXPECT_FALSE(missing.Load());
    EXPECT_TRUE(missing.sections.empty());
    WriteBytes(file(), "");
    IniDocument empty(file().wstring(), false);
    EXPECT_FALSE(empty.Load());
}

// A save writes the file's own text back, with only the values set changed, and its bytes as
// they were: above 127, in the code page or not.
TEST_F(IniDocumentTest, SaveKeepsTheFileButTheValuesSet) {
    const std::string before = "; header comment\nloose=1\n[B]\n  z=26 ; note\n  a =  1\n[A]\nk='v'\n";
    IniDocument document = LoadText(before);
    document.SetValue(L"A", L"new", L"x");
    document.SetValue(L"B", L"z", L"27");
    ASSERT_TRUE(document.Save());
    EXPECT_EQ(ReadBytes(file()),
              "; header comment\nloose=1\n[B]\n  z=27 ; note\n  a =  1\n[A]\nk='v'\nnew = x\n");

    for (const std::string bytes : {"[S]\nname = caf\xe9 \x81\xff\n", "\xef\xbb\xbf[S]\r\n\x81=\x90\r\n"}) {
        IniDocument unchanged = LoadText(bytes);
        ASSERT_TRUE(unchanged.Save());
        EXPECT_EQ(ReadBytes(file()), bytes);
    }
}

// Save does not create the parent folder.
TEST_F(IniDocumentTest, SaveIntoAMissingFolderFailsAndCreatesNothing) {
    IniDocument document((folder / L"MODS" / L"Vantor.ini").wstring(), false);
    document.SetValue(L"S", L"k", L"v");
    EXPECT_FALSE(document.Save());
    EXPECT_FALSE(std::filesystem::exists(folder / L"MODS"));
}

// Another program holds the file. When it allows writing but not replacing (as most
// programs open files), the save writes into the file; when it allows no writing either, the
// save fails and the old file stays whole. No temporary file is left either way.
TEST_F(IniDocumentTest, SaveWhileAnotherProgramHoldsTheFile) {
    const struct {
        const wchar_t* sharing;
        bool saved;
    } cases[] = {{L"rw", true}, {L"rwd", true}, {L"r", false}, {L"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "sharing '" << c.sharing << "'");
        IniDocument document = LoadText("[S]\nk = a long old value\n");
        document.SetValue(L"S", L"k", L"new");
        {
            FileHeldElsewhere held(file(), std::wstring(c.sharing).empty() ? L"-" : c.sharing);
            ASSERT_TRUE(held.Holding()) << held.Answer();
            EXPECT_EQ(document.Save(), c.saved);
        }
        EXPECT_EQ(ReadBytes(file()), c.saved ? "[S]\nk = new\n" : "[S]\nk = a long old value\n");
        EXPECT_EQ(FolderNames(folder.path()), std::vector<std::wstring>{L"test.ini"});
    }
}

// Two saves at once each use a temporary file of their own: both succeed, and the file holds
// one of the two documents whole.
TEST_F(IniDocumentTest, SavesAtTheSameTimeDoNotMeet) {
    WriteBytes(file(), "[S]\nk = old\n");
    // Atomic because both threads may count a failure at the same time.
    std::atomic<int> failures{0};
    auto saveMany = [&](const wchar_t* value) {
        // Each thread has its own document, so the file and its folder are all that the two share.
        IniDocument document(file().wstring(), false);
        document.SetValue(L"S", L"k", value);
        for (int i = 0; i < 40; ++i) {
            if (!document.Save()) ++failures;
        }
    };
    std::thread first(saveMany, L"first");
    std::thread second(saveMany, L"second");
    first.join();
    second.join();
    EXPECT_EQ(failures, 0);
    // A file that cannot be read becomes an empty string, which matches neither document and fails
    // the test. Which thread saves last is open, so either text is accepted.
    const auto content = ReadBytes(file()).value_or("");
    EXPECT_TRUE(content == "[S]\r\nk = first\r\n" || content == "[S]\r\nk = second\r\n") << content;
    EXPECT_EQ(FolderNames(folder.path()), std::vector<std::wstring>{L"test.ini"});
}

// A read-only file is left as it is.
TEST_F(IniDocumentTest, SaveLeavesAReadOnlyFile) {
    IniDocument document = LoadText("[S]\nk = v\n");
    ASSERT_TRUE(SetFileAttributesW(file().c_str(), FILE_ATTRIBUTE_READONLY));
    document.SetValue(L"S", L"k", L"changed");
    EXPECT_FALSE(document.Save());
    // Windows refuses to delete a file while it is read-only, so the attribute goes as soon as
    // Save has been tried.
    SetFileAttributesW(file().c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadBytes(file()), "[S]\nk = v\n");
    EXPECT_EQ(FolderNames(folder.path()), std::vector<std::wstring>{L"test.ini"});
}

} // namespace
