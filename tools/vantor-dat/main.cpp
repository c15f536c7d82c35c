// vantor-dat: the modders' tool for the redirect list (see commands.h).
#include "base/module_version.h"
#include "commands.h"
#include "platform.h"
#include "utf8_text.h"

#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(Utf8FromUtf16(argv[i]));
#else
int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
#endif
    PrepareConsole();
    if (arguments.size() == 1 && arguments[0] == "--version") {
        std::cout << "vantor-dat " << ModuleVersion() << "\n" << std::flush;
        return std::cout ? 0 : 2;
    }
    const int status = RunVantorDat(arguments, std::cout, std::cerr);
    std::cout.flush();
    return std::cout ? status : 2;
}
