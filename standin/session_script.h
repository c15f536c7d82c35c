#pragma once

#include <string>
#include <variant>
#include <vector>

// The session script that drives the stand-in: one command per line; blank lines and lines
// starting with '#' are skipped; words are separated by spaces.
//
//   wait [N]              run N frames (default 1)
//   key NAME...           press each key: WM_KEYDOWN, WM_CHAR (keys that type a character)
//                         and WM_KEYUP posted to the game window, as the system delivers them
//   type TEXT             type the rest of the line, one key press per character
//   hwkey NAME...         press each key through the system input queue (SendInput), where
//                         DirectInput sees it too
//   hwmouse DX DY [click] move the mouse by DX, DY (and click the left button) through the
//                         system input queue
//   state N | frontend | freeroam    set the game state (frontend 3, freeroam 6)
//   car X Y Z [HEADING]   place the car (module axis order; heading in 1/65536 turns)
//   track NAME | none     ProStreet's current track (none: a null track pointer)
//   trigger save | load   raise one of the game's HotPosition trigger flags
//   open PATH             open a file by this name with CreateFileW and report what it holds
//   reset [W H]           reset the Direct3D device, optionally with a new back-buffer size
//   shot PATH             save the next presented frame as a PNG file
//   box BUTTON [CAPTION]  answer a message box: yes, no, cancel, ok, abort, retry or ignore.
//                         Boxes are answered in the order of these lines, whatever their place
//                         in the script (a box can appear while the module loads); CAPTION,
//                         the rest of the line, restricts the answer to boxes of that caption
//   report                report the whole game state
//   quit                  end the session at once
//
// Keys: see key_names.h.
struct ScriptCommand {
    int line = 0;
    std::string verb;
    std::vector<std::string> words; // after the verb
    std::string rest;               // the text after the verb, as written
};

struct ScriptError {
    int line = 0;
    std::string message;
};

using ParsedScript = std::variant<std::vector<ScriptCommand>, ScriptError>;

ParsedScript ParseSessionScript(const std::string& text);
