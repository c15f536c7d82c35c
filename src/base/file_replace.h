#pragma once

#include <string>
#include <string_view>

// Replaces the file at `path` with `content`. The content is written and flushed to a
// temporary file in the same folder, which then takes the old file's place in one step:
// a crash, a kill or a full disk leaves either the old file or the new one, never a cut
// one. False (and the old file untouched) when the new file cannot be put in place.
bool ReplaceFileContent(const std::wstring& path, std::string_view content);
