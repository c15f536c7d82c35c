#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// vantor-dat's commands: build, check and list a redirect list. `arguments` are the
// command-line arguments after the program name, in UTF-8. Returns the exit status.
int RunVantorDat(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
