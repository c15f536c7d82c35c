#pragma once

#include <string>

// Text as the process code page writes it; empty when the code page lacks one of its letters.
std::string InProcessCodePage(const std::wstring& text);

// Whether the text's code-page bytes, each read as a letter of its own, give other letters:
// only then does reading those bytes without the code page name another file.
bool CodePageMatters(const std::wstring& text);
