#pragma once

#include <string>
#include <string_view>

// `path` with every character mapped to upper case by the user's default locale, one
// character at a time: the result has the length of `path`, and characters without an
// upper-case form stay as they are.
std::wstring ToUpperPath(std::wstring_view path);

// The same mapping into `output`, which holds `path.size()` characters. Never fails: when
// the system cannot map the text, it is copied unchanged.
void ToUpperPathInto(std::wstring_view path, wchar_t* output);
