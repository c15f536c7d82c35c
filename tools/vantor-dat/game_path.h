#pragma once

#include <string>
#include <string_view>

// Paths in the form the game's opens take inside the module: Windows syntax, where '\' and
// '/' are one separator and a run of them counts as one (as in the redirect path order).

// Whether `path` has a form that the system's absolute-path conversion produces: a drive
// with its root ("C:\..."), or a network or device path ("\\server\share\...", "\\?\...").
// "C:file" and "\file" are relative to the current drive or folder and never match.
bool IsGameAbsolutePath(std::wstring_view path);

// Whether a part of `path` between separators is "." or "..": the system resolves those
// before the module looks a name up, so such a key never matches. "\\?\" paths keep them.
bool HasDotPart(std::wstring_view path);

// Whether `path` names `folder` itself or something inside it (compared character by
// character, separators as above).
bool IsInsideFolder(std::wstring_view path, std::wstring_view folder);

// `folder` and a relative path below it, joined with '\' ('/' in `relative` becomes '\').
std::wstring JoinGamePath(std::wstring_view folder, std::wstring_view relative);
