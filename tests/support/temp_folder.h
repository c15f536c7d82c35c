#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A fresh folder under the temporary folder, removed with everything in it at the end.
class TempFolder {
  public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }

  private:
    std::filesystem::path path_;
};

// The names in a folder, sorted (to see that nothing was left behind).
std::vector<std::wstring> FolderNames(const std::filesystem::path& folder);

// Whole-file helpers for the tests; parent folders are created on write.
void WriteBytes(const std::filesystem::path& path, std::string_view bytes);
std::optional<std::string> ReadBytes(const std::filesystem::path& path);

// Makes the folder the current directory for the object's lifetime.
class CurrentDirectory {
  public:
    explicit CurrentDirectory(const std::filesystem::path& path);
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;
    ~CurrentDirectory();

  private:
    std::filesystem::path previous_;
};

// Paths of files built on the Linux side, as Wine sees them (drive Z: is the root); for the
// Windows tests.
std::filesystem::path FromHostPath(const std::string& hostPath);
