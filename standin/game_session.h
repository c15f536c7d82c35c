#pragma once

#include "edition_table.h"
#include "session_script.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SessionOptions {
    const EditionInfo* edition = nullptr;
    std::vector<ScriptCommand> commands;
    std::optional<std::uint32_t> entryPoint; // absolute, as the module computes it
    std::wstring modulePath = L"Vantor.dll";
    bool loadModule = true;
    std::int32_t gameState = GAME_STATE_FRONT_END;
    std::string track = "L6RA";
    int width = 640;
    int height = 480;
    bool fullScreen = false;
    int timeoutSeconds = 600;
    bool showWindow = false;
    bool cachedStates = false;      // the scene of a game that sets its states once
    bool exclusiveKeyboard = false; // the game takes its DirectInput keyboard exclusively
};

// Plays the game for one session: loads the module as the game's loader would, runs the
// script frame by frame, unloads the module at the end. Returns the process exit code.
int RunGameSession(const SessionOptions& options);
