#pragma once

#include <functional>

// Parts of the module that some end-to-end checks need and that are not built yet. Whoever
// builds a part sets its switch to true in the same change; from then on its checks count
// like any other.
//
// Until then the checks still run, and they must fail: that shows they can see the part
// missing, so nothing passes by accident. A module that shows the part while its switch is
// off fails too, so that the switch cannot be forgotten.
inline constexpr bool WINDOW_PROCEDURE_BUILT = false;  // the module subclasses the game window
inline constexpr bool DIRECTINPUT_PROXY_BUILT = false; // the game's DirectInput objects are the module's
inline constexpr bool DIRECT3D_PROXY_BUILT = false;    // the game's Direct3D objects are the module's

// Runs the checks of `part`. Built: they count. Not built: the session must not show the part
// (`shown`), and at least one check must fail; the failures are kept out of the result and
// a PENDING line names the part.
void CheckPart(const char* part, bool built, bool shown, const std::function<void()>& checks);
