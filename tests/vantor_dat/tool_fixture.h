#pragma once

#include "platform.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// What one run of vantor-dat printed and returned.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

ToolRun RunTool(const std::vector<std::string>& arguments);

// A game folder with a track file and a mods folder beside it, in a temporary folder. On
// Linux the tool runs with --wine and a prefix whose one drive is Z:, which is /.
class ToolTest : public testing::Test {
  protected:
    ToolTest();

    // The options that make paths look as the game sees them (none on Windows).
    std::vector<std::string> ViewArguments() const;
    PathView View() const;

    // A local path as the tool takes it on its command line.
    static std::string Argument(const std::filesystem::path& path) { return ShownPath(path); }
    // The absolute path of a local file as the game sees it, and the module's key for it.
    std::wstring GamePath(const std::filesystem::path& local) const;
    std::wstring Key(const std::filesystem::path& local) const { return GameUpperCase(GamePath(local)); }

    TempFolder root;
    const std::filesystem::path game = root / "Game";
    const std::filesystem::path mods = root / "Mods";
    const std::filesystem::path list = game / "MODS" / "Vantor.dat";
    const std::filesystem::path prefix = root / "z-prefix";
};
