#pragma once

#include <windows.h>

#include <string>
#include <string_view>

// Replaces the content of the file at `path` without ever losing it:
// - the file saved is the one the name opens (through CreateFileW: redirected, or through a
//   link), so the next read of the name finds what was saved;
// - the new content is written and flushed to a temporary file of its own, beside the file
//   (a name no other file has, so a user's file is never overwritten and two saves at once do
//   not meet);
// - that file, given the old file's attributes and security, then takes the old one's place
//   in one step, so a crash, a kill or a full disk leaves either the old content or the new;
// - the content is written into the file itself when another program holds the file open so
//   that it cannot be replaced (as that program's sharing allows), when the file has other
//   names (hard links, which replacing it would part), when no temporary file can be made
//   beside it, or under Wine when the file's permissions are not those a new file gets (Wine
//   cannot give a new file others).
// A file that does not exist yet is created; a read-only file is left as it is. False when the
// content could not be put in place: the old file is then as it was. The outcome goes to the
// module log.
bool ReplaceFileContent(const std::wstring& path, std::string_view content);

// Removes the temporary files that saves of `path` cut short by a crash or a kill left beside
// it, naming each in the module log. Run at start, before anything saves.
void RemoveInterruptedSaves(const std::wstring& path);

// Writes all of `content` at the file's current position. False when not all was written.
bool WriteAllToFile(HANDLE file, std::string_view content);
