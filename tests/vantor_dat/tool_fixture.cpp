/*
 * Runs the tool inside the test process with both output streams captured, and lays out the
 * folders the tests work on. Where paths map through Wine, the constructor also makes a prefix,
 * which ViewArguments hands to the tool as options and View to the path functions, so both name a
 * file alike.
 */
#include "vantor_dat/tool_fixture.h"

#include "commands.h"

#include <sstream>

ToolRun RunTool(const std::vector<std::string>& arguments) {
    std::ostringstream out;
    std::ostringstream err;
    ToolRun run;
    run.status = RunVantorDat(arguments, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

ToolTest::ToolTest() {
    WriteBytes(game / "TRACKS" / "L4RA.BUN", "own track");
    WriteBytes(mods / "TRACKS" / "L4RA.BUN", "modded track");
    if (PLATFORM_MAPS_THROUGH_WINE) {
        // A prefix with Wine's drive for the Linux root alone.
        std::filesystem::create_directories(prefix / "dosdevices");
        std::filesystem::create_directory_symlink("/", prefix / "dosdevices" / "z:");
    }
}

std::vector<std::string> ToolTest::ViewArguments() const {
    if (!PLATFORM_MAPS_THROUGH_WINE) return {};
    return {"--wine-prefix", Argument(prefix)};
}

PathView ToolTest::View() const {
    PathView view;
    if (PLATFORM_MAPS_THROUGH_WINE) {
        view.wine = true;
        view.winePrefix = prefix;
    }
    return view;
}

std::wstring ToolTest::GamePath(const std::filesystem::path& local) const {
    std::string error;
    const std::optional<std::wstring> path = GamePathOf(local, View(), error);
    // A failed mapping fails the test but does not stop it; the caller goes on with an empty path.
    EXPECT_TRUE(path) << error;
    return path.value_or(L"");
}
