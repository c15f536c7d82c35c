#pragma once

#include <windows.h>

#include <string>
#include <string_view>

// The full path of a name, as CreateFileW reads it (relative names from the current folder);
// the name itself when it has none.
std::wstring FullPath(const std::wstring& name);

// The file an open handle reached, by its own full path (in the "\\?\" form); empty when it
// cannot be told.
std::wstring FinalPathOf(HANDLE file);

// A path as a player reads it: without the "\\?\" prefix that final paths carry.
std::wstring ReadablePath(std::wstring_view path);

// Whether opening `name` reached a file of another name (`finalPath`): redirected, or through
// a link. An empty final path leads nowhere else.
bool LeadsElsewhere(const std::wstring& name, const std::wstring& finalPath);
