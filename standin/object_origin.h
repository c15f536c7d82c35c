#pragma once

#include <string>

// The file name of the module whose code serves a COM object: the module that holds the
// object's method table. A system object names its system library (d3d9.dll, dinput8.dll); an
// object the module handed out in its place names Vantor.dll. Empty when not known.
std::string ObjectOrigin(const void* object);
