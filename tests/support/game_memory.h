#pragma once

// Bounds of the game data region that vantor_use_game_memory() gives an executable.
extern "C" unsigned char gameMemoryStart[];
extern "C" unsigned char gameMemoryEnd[];
