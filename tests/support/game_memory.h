#pragma once

#include <cstdint>
#include <cstring>

// Bounds of the game data region that vantor_use_game_memory() gives an executable.
extern "C" unsigned char gameMemoryStart[];
extern "C" unsigned char gameMemoryEnd[];

// A value of the game's memory at its own address, read and written as the test sees it.
template <typename T>
T Host(uint32_t address) {
    T value;
    std::memcpy(&value, reinterpret_cast<const void*>(static_cast<uintptr_t>(address)), sizeof value);
    return value;
}

template <typename T>
void SetHost(uint32_t address, T value) {
    std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(address)), &value, sizeof value);
}
