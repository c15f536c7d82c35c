#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The session script that drives the stand-in: one command per line; blank lines and lines
// starting with '#' are skipped; words are separated by spaces. A frame is: the window's
// messages, the game's trigger handling, the DirectInput reads, one drawn and presented
// scene, and the reports of what changed.
//
//   wait [N]              run N frames (default 1)
//   until DEVICE [N]      run frames until the game's DirectInput reads of DEVICE (keyboard or
//                         mouse) return something: a record, a pressed key or button, movement;
//                         at most N frames (default 200). Reports whether that happened.
//   key NAME...           press each key: WM_KEYDOWN, WM_CHAR (keys that type a character)
//                         and WM_KEYUP posted to the game window, as the system delivers them
//   type TEXT             type the rest of the line, one key press per character
//   hwkey NAME...         press each key through the system input queue (SendInput), where
//                         DirectInput sees it too; each press is over once its release has
//                         reached the game window, and DirectInput has its records by then
//                         (with an exclusive keyboard, which gets the window no key messages:
//                         once DirectInput holds its records). The queue is the desktop's: run
//                         the session on a desktop of its own (as the tests do) so that no other
//                         program gets the keys
//   hwdown NAME...        press and hold each key the same way (over once its key-down has
//   hwup NAME...          arrived), or release it (once its release has)
//   hwmouse DX DY [click | down | up]    move the mouse by DX, DY (and click, press or release
//                         the left button) through the system input queue
//   input CALL...         how the game reads each DirectInput device from now on, in this
//                         order: peek (buffered, DIGDD_PEEK), data (buffered), state
//                         (GetDeviceState); the default is "data state"
//   state N | frontend | freeroam    set the game state (frontend 3, freeroam 6)
//   car X Y Z [HEADING]   place the car (module axis order; heading in 1/65536 turns)
//   track NAME | none     ProStreet's current track (none: a null track pointer)
//   trigger save | load   raise one of the game's HotPosition trigger flags (a 32-bit 1, as
//                         the module stores it)
//   poke ADDRESS SIZE VALUE    store VALUE (SIZE 1, 2 or 4 bytes; hexadecimal with 0x) at
//                         ADDRESS as something other than the game would: the game does not
//                         take it for its own store, so it shows as a memory write
//   open PATH             open a file by this name with CreateFileW and report what it holds
//   run COMMAND LINE      run a program with the rest of the line as its command line (as
//                         another program of the player's would run beside the game), wait
//                         until it ends, and report its exit code and output
//   pause MS              run frames for MS milliseconds of the clock (at least one frame)
//   reset [W H] [fullscreen | windowed]    reset the Direct3D device, optionally with a new
//                         back-buffer size or asking for the whole screen or a window
//   shot PATH             save the next presented frame as a PNG file
//   box BUTTON [CAPTION]  answer a message box: yes, no, cancel, ok, abort, retry or ignore.
//                         Boxes are answered in the order of these lines, whatever their place
//                         in the script (a box can appear while the module loads); CAPTION,
//                         the rest of the line, restricts the answer to boxes of that caption
//   report                report the whole game state
//   quit                  end the session at once
//
// Keys: see key_names.h. What the stand-in reports: standin/README.md.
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

// A 32-bit number written as 0x and hexadecimal digits.
std::optional<std::uint32_t> ParseScriptHex(std::string_view text);
