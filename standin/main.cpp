// The stand-in game: plays the host game's part for the module in a real Windows process.
//
//   standin --edition KEY [--script FILE]... [--do LINE]... [--entry-point supported|other|0xHEX]
//           [--state N|frontend|freeroam] [--track NAME] [--module PATH | --no-module]
//           [--size WxH] [--fullscreen] [--scene plain|cached] [--keyboard shared|exclusive]
//           [--timeout SECONDS] [--show-window]
//
// KEY: underground2, mostwanted, carbon, prostreet, undercover, world. Scripts and --do lines
// run in the order given (the language is described in session_script.h). Every event and
// state change goes to standard output as one JSON line (standin/README.md lists them). Exit
// code 0 after a complete session, 2 for bad arguments, 3 when the timeout (default 600 s, a
// guard against a hung session, not a time any session waits for) ends the session. The game
// window stays hidden unless --show-window is given (see game_window.h); --fullscreen asks
// Direct3D for the whole screen instead of a window of --size; --scene cached plays a game that
// sets its device states once (cached_state_scene.h); --keyboard exclusive takes the DirectInput
// keyboard exclusively (input_devices.h). standin_moved.exe is the same
// game with its image 1 MiB higher: it runs World only, whose addresses move with the image.

#include "event_output.h"
#include "game_session.h"
#include "host_memory.h"

#include <windows.h>

#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Entry point for "other": inside the image, and no edition's supported one.
constexpr std::uint32_t OTHER_ENTRY_POINT = 0x401000;

std::vector<std::string> Arguments() {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(Utf8FromWide(wide[i]));
    LocalFree(wide);
    return arguments;
}

int Fail(const std::string& message) {
    Report(JsonLine("error").Text("message", message));
    return 2;
}

} // namespace

int main() {
    SessionOptions options;
    std::string script;
    bool supportedEntryPoint = false;
    auto arguments = Arguments();
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= arguments.size()) return std::nullopt;
            return arguments[++i];
        };
        if (option == "--no-module") {
            options.loadModule = false;
            continue;
        }
        if (option == "--show-window") {
            options.showWindow = true;
            continue;
        }
        if (option == "--fullscreen") {
            options.fullScreen = true;
            continue;
        }
        auto argument = value();
        if (!argument) return Fail("missing value for " + option);
        try {
            if (option == "--edition") {
                options.edition = FindEdition(*argument);
                if (!options.edition) return Fail("unknown edition " + *argument);
            } else if (option == "--script") {
                std::ifstream file(std::filesystem::path(WideFromUtf8(*argument)), std::ios::binary);
                if (!file) return Fail("cannot read script " + *argument);
                std::ostringstream text;
                text << file.rdbuf();
                script += text.str() + "\n";
            } else if (option == "--do") {
                script += *argument + "\n";
            } else if (option == "--entry-point") {
                supportedEntryPoint = *argument == "supported";
                if (supportedEntryPoint) {
                    options.entryPoint.reset(); // filled in once the edition is known
                } else if (*argument == "other") {
                    options.entryPoint = OTHER_ENTRY_POINT;
                } else if (auto hex = ParseScriptHex(*argument)) {
                    options.entryPoint = *hex; // 0x0 too: the header then holds -0x400000
                } else {
                    return Fail("bad entry point " + *argument);
                }
            } else if (option == "--state") {
                options.gameState = *argument == "frontend"   ? GAME_STATE_FRONT_END
                                    : *argument == "freeroam" ? GAME_STATE_FREE_ROAM
                                                              : std::stoi(*argument);
            } else if (option == "--track") {
                options.track = *argument;
            } else if (option == "--module") {
                options.modulePath = WideFromUtf8(*argument);
            } else if (option == "--size") {
                std::size_t x = argument->find('x');
                if (x == std::string::npos) return Fail("size WxH expected");
                options.width = std::stoi(argument->substr(0, x));
                options.height = std::stoi(argument->substr(x + 1));
                if (options.width < 1 || options.height < 1) return Fail("bad size");
            } else if (option == "--scene") {
                if (*argument != "cached" && *argument != "plain")
                    return Fail("scene cached or plain expected");
                options.cachedStates = *argument == "cached";
            } else if (option == "--keyboard") {
                if (*argument != "shared" && *argument != "exclusive")
                    return Fail("keyboard shared or exclusive expected");
                options.exclusiveKeyboard = *argument == "exclusive";
            } else if (option == "--timeout") {
                options.timeoutSeconds = std::stoi(*argument);
            } else {
                return Fail("unknown option " + option);
            }
        } catch (const std::exception&) {
            return Fail("bad value for " + option + ": " + *argument);
        }
    }
    if (!options.edition) return Fail("--edition is required");
    if (!options.edition->relocated && ImageBase() != GAME_IMAGE_BASE)
        return Fail(std::string(options.edition->name) +
                    " needs the game's image at 0x400000; this one is at " + FormatHex(ImageBase()));
    if (supportedEntryPoint) options.entryPoint = options.edition->entryPoint;

    auto parsed = ParseSessionScript(script);
    if (auto* error = std::get_if<ScriptError>(&parsed)) {
        Report(JsonLine("error").Number("line", error->line).Text("message", error->message));
        return 2;
    }
    options.commands = std::get<std::vector<ScriptCommand>>(std::move(parsed));
    return RunGameSession(options);
}
