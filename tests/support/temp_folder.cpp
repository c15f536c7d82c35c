/*
 * Gives the tests their own folders, whole-file reads and writes, and a current directory that is
 * put back afterwards. Setting up may throw, while the destructors take error codes instead, so
 * that cleaning up never throws out of a destructor.
 */
#include "support/temp_folder.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <random>

TempFolder::TempFolder() {
    // Tests of several processes share the temporary folder: a random part per process.
    static const unsigned process = std::random_device{}();
    // Together with the process part, the counter gives each object in this process a different
    // name, also across threads.
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (;;) {
        path_ = base / ("vantor-test-" + std::to_string(process) + "-" + std::to_string(counter++));
        // The call returns false when the folder already exists, so a name left by another run is
        // skipped and the next number tried.
        if (std::filesystem::create_directories(path_)) break;
    }
}

TempFolder::~TempFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

std::vector<std::wstring> FolderNames(const std::filesystem::path& folder) {
    std::vector<std::wstring> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().wstring());
    // The iterator gives entries in no fixed order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::optional<std::string> ReadBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

CurrentDirectory::CurrentDirectory(const std::filesystem::path& path)
    : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
}

CurrentDirectory::~CurrentDirectory() {
    std::error_code error;
    std::filesystem::current_path(previous_, error);
}

std::filesystem::path FromHostPath(const std::string& hostPath) {
    std::wstring path = L"Z:";
    // For example, "/tmp/a" becomes "Z:\tmp\a".
    for (char c : hostPath) path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    return path;
}
