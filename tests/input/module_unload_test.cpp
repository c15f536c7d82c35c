// The real module loaded by a game stand-in (dinput_host) in a temporary game folder: while it
// is loaded DirectInput8Create hands out its proxies; unloaded before any proxy was handed out
// the entry is byte for byte as it was, and once the game holds a proxy the module stays.

#include "support/child_process.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ModuleUnload : public testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::copy_file(FromHostPath(VANTOR_DLL), game / L"Vantor.dll");
        std::filesystem::copy_file(FromHostPath(DINPUT_HOST_EXE), game / L"dinput_host.exe");
    }

    std::string RunGame(const std::wstring& scenario) {
        const ChildRun run = RunChild(L"\"" + (game / L"dinput_host.exe").wstring() + L"\" " + scenario,
                                      game.path(), 0, 120000);
        EXPECT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 0u);
        std::string printed = run.output;
        std::erase(printed, '\r');
        return printed;
    }

    TempFolder game;
};

TEST_F(ModuleUnload, WithoutAProxyHandedOutDirectInput8CreateIsAsBefore) {
    EXPECT_EQ(RunGame(L"restore"),
              "loaded 1\nhooked 1\nunloaded 1\nmodule stays 0\nDirectInput8Create restored 1\n");
}

// A loader that frees the module early must not leave the game's DirectInput objects (kept
// alive on purpose) pointing into unmapped code.
TEST_F(ModuleUnload, AProxyHandedOutPinsTheModule) {
    EXPECT_EQ(RunGame(L"pin"), "loaded 1\nhooked 1\nproxy 1\nunloaded 1\nmodule stays 1\n"
                               "DirectInput8Create restored 0\nkeyboard created 1\ndevice proxy 1\n"
                               "device type 19\ndevice released 0\nreleased 1\n");
}

} // namespace
