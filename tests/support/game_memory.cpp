// The host game's data region: every edition address from 0x8654A4 up to 0x134A298 (plus
// the 32-bit value stored there) lies inside it. The linker places the section at
// 0x860000; it is uninitialised, so the loader hands it out zero-filled.
asm(".section .gamemem,\"bw\"\n"
    ".globl _gameMemoryStart\n"
    "_gameMemoryStart:\n"
    ".space 0xB00000\n"
    ".globl _gameMemoryEnd\n"
    "_gameMemoryEnd:\n"
    ".text\n");
