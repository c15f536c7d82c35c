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
    // The memory report after the module was loaded.
    JsonFields AfterModule() const;
};

// A temporary game folder with the stand-in and the module copied in, removed at the end.
class GameFolder {
  public:
    GameFolder();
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

  private:
    std::filesystem::path path_;
};
