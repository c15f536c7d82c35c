#include "standin/game_folder.h"

#include "standin/session_desktop.h"
#include "support/temp_folder.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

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

JsonFields SessionResult::FirstOrEmpty(const std::string& event) const {
    return First(event).value_or(JsonFields());
}

JsonFields SessionResult::AfterModule() const {
    // Other memory reports can come in the same session, so the "when" field picks the right one;
    // without a match the result has no fields.
    for (const auto& line : events) {
        if (line.Event() == "memory" && line.Get("when") == "after_module") return line;
    }
    return {};
}

namespace {

constexpr wchar_t STANDIN_OVERRIDES[] = L"Software\\Wine\\AppDefaults\\standin.exe\\DllOverrides";

} // namespace

GameFolderDllFirst::GameFolderDllFirst(const wchar_t* dll) : dll_(dll) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, STANDIN_OVERRIDES, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    constexpr wchar_t ORDER[] = L"native,builtin";
    // The size is in bytes and includes the terminating null, as REG_SZ data needs: 15 wide
    // characters, 30 bytes.
    RegSetValueExW(key, dll, 0, REG_SZ, reinterpret_cast<const BYTE*>(ORDER), sizeof ORDER);
    RegCloseKey(key);
}

// Only this DLL's value goes: tests of other processes may hold others meanwhile.
GameFolderDllFirst::~GameFolderDllFirst() {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, STANDIN_OVERRIDES, dll_.c_str());
}

GameFolder::GameFolder(StandIn standIn, ModuleFile module) {
    static std::atomic<unsigned> counter{0};
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    // The process id keeps test processes running side by side apart, and the counter keeps
    // folders within one process apart, for example vantor-game-4120-0 and vantor-game-4120-1.
    path_ = std::filesystem::path(base) /
            (L"vantor-game-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++));
    // Process ids are reused, so a folder left by a killed run may already have this name.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_ / L"TRACKS");
    std::filesystem::create_directories(path_ / L"MODS");
    // Both builds get the same file name, which is also the program name in the registry key of
    // the DLL overrides.
    std::filesystem::copy_file(FromHostPath(standIn == StandIn::Moved ? STANDIN_MOVED_EXE : STANDIN_EXE),
                               path_ / L"standin.exe");
    // VANTOR_STANDIN_MODULE runs the sessions with another build of the module (one broken on
    // purpose, to see a check fail).
    if (module == ModuleFile::None) return;
    const char* other = std::getenv("VANTOR_STANDIN_MODULE");
    std::filesystem::copy_file(FromHostPath(other && *other ? other : VANTOR_DLL), path_ / L"Vantor.dll");
}

GameFolder::~GameFolder() {
    // The overload with an error code keeps a failed removal, such as a file still in use, from
    // throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void GameFolder::Write(const std::filesystem::path& relative, const std::string& bytes) const {
    std::filesystem::create_directories((path_ / relative).parent_path());
    // Binary mode keeps "\r\n" in the given bytes from becoming "\r\r\n".
    std::ofstream file(path_ / relative, std::ios::binary | std::ios::trunc);
    file << bytes;
}

std::optional<std::string> GameFolder::Read(const std::filesystem::path& relative) const {
    std::ifstream file(path_ / relative, std::ios::binary);
    // Only a file that cannot be opened gives nullopt; an empty one gives an empty string.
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
    return Start(options, script, SessionPlace::OwnDesktop).Finish();
}

RunningSession GameFolder::Start(const std::vector<std::wstring>& options, const std::string& script,
                                 SessionPlace place) const {
    // Shared by all folders, so a second session in the same folder never overwrites the script of
    // one still running.
    static std::atomic<unsigned> scripts{0};
    const std::wstring scriptName = L"session" + std::to_wstring(scripts++) + L".txt";
    Write(scriptName, script);
    std::wstring commandLine = L"\"" + (path_ / L"standin.exe").wstring() + L"\" --script " + scriptName;
    for (const auto& option : options) commandLine += L" \"" + option + L"\"";

    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    CreatePipe(&readEnd, &writeEnd, &inherit, 0);
    // The pipe was created with both ends inheritable, but the child needs only the write end.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process = {};
    const BOOL started =
        place == SessionPlace::OwnDesktop
            ? SessionDesktop::Get().StartProcess(commandLine, path_.c_str(), startup, process)
            : CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, path_.c_str(),
                             &startup, &process);
    // Taken before CloseHandle, which could replace the error of the failed start.
    const DWORD error = GetLastError();
    // The child holds its own inherited copy. Were this one kept, the pipe could never report that
    // its last writer is gone.
    CloseHandle(writeEnd);
    RunningSession session;
    if (!started) {
        CloseHandle(readEnd);
        // Without handles the session counts as ended: WaitFor gives false and Finish returns this
        // result, whose nonzero code fails a check for 0.
        session.result_.exitCode = 0xDEAD;
        session.result_.output = "CreateProcessW failed: " + std::to_string(error);
        return session;
    }
    CloseHandle(process.hThread);
    session.process_ = process.hProcess;
    session.output_ = readEnd;
    return session;
}

// The source is left with null handles, so its destructor does not stop the process that now
// belongs to the new object.
RunningSession::RunningSession(RunningSession&& other) noexcept
    : process_(std::exchange(other.process_, nullptr)), output_(std::exchange(other.output_, nullptr)),
      result_(std::move(other.result_)), parsed_(other.parsed_) {}

RunningSession::~RunningSession() {
    if (process_) Stop();
}

// The output ends when the stand-in has ended and what it wrote is read, not at the pipe's end:
// Wine's desktop process, started for a session's first window, can inherit the write end and
// keep the pipe open for as long as it runs.
bool RunningSession::ReadMore() {
    if (!output_) return false;
    for (;;) {
        // Checked before the peek on purpose. In the other order, the process could write its last
        // lines and exit between an empty peek and this check, and they would be lost.
        const bool ended = !process_ || WaitForSingleObject(process_, 0) == WAIT_OBJECT_0;
        DWORD available = 0;
        if (!PeekNamedPipe(output_, nullptr, 0, nullptr, &available, nullptr)) return false;
        if (available > 0) break;
        if (ended) return false;
        Sleep(10);
    }
    char buffer[4096];
    DWORD read = 0;
    if (!ReadFile(output_, buffer, sizeof buffer, &read, nullptr) || read == 0) return false;
    result_.output.append(buffer, read);
    return true;
}

void RunningSession::ParseLines() {
    std::size_t end = 0;
    // parsed_ marks the start of the first line not yet complete. With output "ab\ncd", "ab" is
    // parsed, parsed_ becomes 3, and "cd" waits for its newline. Lines that do not parse stay in
    // the output only.
    while ((end = result_.output.find('\n', parsed_)) != std::string::npos) {
        if (auto fields = JsonFields::Parse(std::string_view(result_.output).substr(parsed_, end - parsed_)))
            result_.events.push_back(std::move(*fields));
        parsed_ = end + 1;
    }
}

bool RunningSession::WaitFor(const std::string& event) {
    // Starts from the first event, so one that has already been read satisfies the wait at once.
    std::size_t seen = 0;
    for (;;) {
        for (; seen < result_.events.size(); ++seen) {
            if (result_.events[seen].Event() == event) return true;
        }
        if (!ReadMore()) return false;
        ParseLines();
    }
}

SessionResult RunningSession::Finish() {
    // Drains the pipe before waiting for the process, since a child blocked on a full pipe would
    // never exit.
    while (ReadMore()) {
    }
    // Its own timeout ends a hung session.
    if (process_) {
        WaitForSingleObject(process_, INFINITE);
        GetExitCodeProcess(process_, &result_.exitCode);
    }
    Close();
    return result_;
}

SessionResult RunningSession::Stop() {
    // Termination may still be under way when this returns; Finish waits for it. A session that
    // had already ended keeps its own exit code.
    if (process_) TerminateProcess(process_, STOPPED_EXIT_CODE);
    return Finish();
}

void RunningSession::Close() {
    // Finish reads without parsing, so the remaining events are filled in here. Clearing the
    // handles afterwards makes a second Finish return the same result.
    ParseLines();
    if (output_) CloseHandle(output_);
    if (process_) CloseHandle(process_);
    output_ = nullptr;
    process_ = nullptr;
}
