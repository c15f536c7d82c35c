#pragma once

#include "standin/json_fields.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What one run of the stand-in printed and how it ended.
struct SessionResult {
    unsigned long exitCode = 0;
    std::vector<JsonFields> events;
    std::string output;

    std::vector<JsonFields> All(const std::string& event) const;
    std::optional<JsonFields> First(const std::string& event) const;
    // The first line of the event, or an empty one (every field reads as empty) when none came.
    JsonFields FirstOrEmpty(const std::string& event) const;
    // The memory report after the module was loaded.
    JsonFields AfterModule() const;
};

// A session that runs while the test goes on, for tests that need two programs at once.
class RunningSession {
  public:
    // The exit code of a session ended by Stop.
    static constexpr unsigned long STOPPED_EXIT_CODE = 0x5707;

    RunningSession() = default;
    RunningSession(RunningSession&& other) noexcept;
    RunningSession& operator=(RunningSession&&) = delete;
    ~RunningSession();

    // Reads the session's report until a line of this event has come (false when the session
    // ended first).
    bool WaitFor(const std::string& event);
    // What the session reported by its end.
    SessionResult Finish();
    // Ends the session at once; what it reported until then.
    SessionResult Stop();

  private:
    friend class GameFolder;
    bool ReadMore();
    void ParseLines();
    void Close();

    void* process_ = nullptr;
    void* output_ = nullptr;
    SessionResult result_;
    std::size_t parsed_ = 0;
};

// Where a session runs: on this test process's own desktop (session_desktop.h), or on the
// shared one where other tests' programs run.
enum class SessionPlace { OwnDesktop, SharedDesktop };

// Which stand-in plays the game: the game at its own address, or moved 1 MiB higher (World
// only, whose addresses follow the image).
enum class StandIn { AtGameBase, Moved };

// Whether the module is copied in as Vantor.dll, or left to the test to install.
enum class ModuleFile { VantorDll, None };

// Under Wine a DLL of a system name in the game folder (a plugin loader's dinput8.dll, an
// overlay's d3d9.dll) is taken only where Wine's DLL overrides say so; Windows takes it as it
// is. While this object lives, the stand-in's sessions take the game folder's copy of `dll`
// first (native, then builtin: the system's where a folder has none). Set per program in the
// prefix's registry, since WINEDLLOVERRIDES set here would reach no program the test starts.
class GameFolderDllFirst {
  public:
    explicit GameFolderDllFirst(const wchar_t* dll);
    GameFolderDllFirst(const GameFolderDllFirst&) = delete;
    GameFolderDllFirst& operator=(const GameFolderDllFirst&) = delete;
    ~GameFolderDllFirst();

  private:
    std::wstring dll_;
};

// A temporary game folder with the stand-in and the module copied in, removed at the end.
// Sessions run on this test process's own desktop (session_desktop.h).
class GameFolder {
  public:
    explicit GameFolder(StandIn standIn = StandIn::AtGameBase, ModuleFile module = ModuleFile::VantorDll);
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;
    ~GameFolder();

    const std::filesystem::path& Path() const { return path_; }

    void Write(const std::filesystem::path& relative, const std::string& bytes) const;
    std::optional<std::string> Read(const std::filesystem::path& relative) const;
    bool Exists(const std::filesystem::path& relative) const;

    // The edition's probe file (relative path as the edition table gives it).
    void AddProbe(const std::wstring& probe) const;
    void WriteIni(const std::string& mainSection) const;

    // Runs the stand-in in this folder with the given options and script lines.
    SessionResult Run(const std::vector<std::wstring>& options, const std::string& script = {}) const;
    // Starts it and returns at once.
    RunningSession Start(const std::vector<std::wstring>& options, const std::string& script,
                         SessionPlace place) const;

  private:
    std::filesystem::path path_;
};
