#pragma once

// Whether the game's DirectInput data is blanked. The menu sets it on the window's thread;
// the device proxies read it on whatever thread the game polls its devices from.

// Stores the menu's new visibility and returns it.
bool SetGameInputLocked(bool locked);
bool IsGameInputLocked();
