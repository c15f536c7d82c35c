#pragma once

#include <functional>
#include <string>
#include <string_view>

// File access for the position files. Files are opened without sharing restrictions, since
// the host game may hold them open at the same time.

// Calls `onLine` for each line of the file (see SplitTextLines) until it returns false or the
// file ends. When `onLine` stops the reading and `rest` is given, the rest of the file after
// that line's end goes there as it is. False when the file cannot be opened.
bool ReadTextFileLines(const std::wstring& path, const std::function<bool(std::string_view)>& onLine,
                       std::string* rest = nullptr);

// Truncates the file (creating it if needed) and writes `content` into it. False when the
// file cannot be opened or not everything was written.
bool WriteTextFileInPlace(const std::wstring& path, std::string_view content);
