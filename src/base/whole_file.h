#pragma once

#include <string>

// The whole file as it is, read in one piece through the system's own calls (no runtime
// stream, whose locks a thread ended at process exit may hold). The file is opened without
// sharing restrictions, since the game or an editor may hold it open. False when the file
// cannot be opened; a read that fails keeps what came before it. `reached`, when given, gets
// the full path of the file the name opened (see FinalPathOf).
bool ReadWholeTextFile(const std::wstring& path, std::string& content, std::wstring* reached = nullptr);
