#include "standin/game_folder.h"

#include "support/temp_folder.h"

#include <windows.h>

#include <atomic>
#include <fstream>
#include <sstream>

std::vector<JsonFields> SessionResult::All(const std::string& event) const {
    std::vector<JsonFields> found;
    for (const auto& line : events) {
        if (line.Event() == event) found.push_back(line);
    }
    return found;
}

std::optional<JsonFields> SessionResult::First(const std::string& event) const {
    for (const auto& line : events) {
        if (line.Event() == event) return line;
    }
    return std::nullopt;
}

JsonFields SessionResult::AfterModule() const {
    for (const auto& line : events) {
        if (line.Event() == "memory" && line.Get("when") == "after_module") return line;
    }
    return {};
}

GameFolder::GameFolder() {
    static std::atomic<unsigned> counter{0};
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    path_ = std::filesystem::path(base) /
            (L"vantor-game-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_ / L"TRACKS");
    std::filesystem::create_directories(path_ / L"MODS");
    std::filesystem::copy_file(FromHostPath(STANDIN_EXE), path_ / L"standin.exe");
    std::filesystem::copy_file(FromHostPath(VANTOR_DLL), path_ / L"Vantor.dll");
}

GameFolder::~GameFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void GameFolder::Write(const std::filesystem::path& relative, const std::string& bytes) const {
    std::filesystem::create_directories((path_ / relative).parent_path());
    std::ofstream file(path_ / relative, std::ios::binary | std::ios::trunc);
    file << bytes;
}

std::optional<std::string> GameFolder::Read(const std::filesystem::path& relative) const {
    std::ifstream file(path_ / relative, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool GameFolder::Exists(const std::filesystem::path& relative) const {
    return std::filesystem::exists(path_ / relative);
}

void GameFolder::AddProbe(const std::wstring& probe) const { Write(probe, "game data"); }

void GameFolder::WriteIni(const std::string& mainSection) const {
    Write(L"MODS\\Vantor.ini", "[MAIN]\r\n" + mainSection);
}

SessionResult GameFolder::Run(const std::vector<std::wstring>& options, const std::string& script) const {
    Write(L"session.txt", script);
    std::wstring commandLine =
        L"\"" + (path_ / L"standin.exe").wstring() + L"\" --script session.txt --timeout 40";
    for (const auto& option : options) commandLine += L" \"" + option + L"\"";

    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    CreatePipe(&readEnd, &writeEnd, &inherit, 0);
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process = {};
    SessionResult result;
    BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                  path_.c_str(), &startup, &process);
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        result.exitCode = 0xDEAD;
        result.output = "CreateProcessW failed: " + std::to_string(GetLastError());
        return result;
    }
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &read, nullptr) && read > 0)
        result.output.append(buffer, read);
    CloseHandle(readEnd);
    WaitForSingleObject(process.hProcess, 60000);
    GetExitCodeProcess(process.hProcess, &result.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        if (auto fields = JsonFields::Parse(line)) result.events.push_back(std::move(*fields));
    }
    return result;
}
