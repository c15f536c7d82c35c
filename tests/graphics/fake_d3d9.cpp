// A d3d9.dll that loads but has no Direct3DCreate9, for the start-up error test.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
