#pragma once

#include "list_file.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What is wrong with a redirect list, as a modder needs to hear it.

struct Finding {
    size_t entry = 0; // 0: the file as a whole
    std::string message;
};

enum class ReplacementState {
    Present,
    Missing,
    Folder,
    Unreadable,
    NoSuchDrive, // on a drive the Wine prefix does not have: not checked, and the game cannot open it
    NotChecked,
};

struct CheckContext {
    // The module's upper case: a key that it changes never matches.
    std::function<std::wstring(std::wstring_view)> upperCase;
    // The game folder as the game sees it, when known.
    std::optional<std::wstring> gameFolder;
    // Looks at the file that an absolute replacement path names.
    std::function<ReplacementState(const std::wstring& path)> replacement;
    // Who has the drives a replacement may be on, for a message ("the Wine prefix ...").
    std::string driveOwner = "this system";
};

std::vector<Finding> CheckList(const ListFile& list, const CheckContext& context);

// A field for a message or a listing line: UTF-8, with control characters (line ends, tabs)
// shown as <U+000A> so that each entry stays on one line.
std::string ShownField(std::wstring_view field);
