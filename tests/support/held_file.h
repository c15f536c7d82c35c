#pragma once

#include <filesystem>
#include <string>

// A file held open by another process (tests/support/file_holder.cpp) for the object's
// lifetime, with the sharing given as the holder takes it ("rw": others may read and write
// but not delete or rename it, as most programs open files).
class FileHeldElsewhere {
  public:
    FileHeldElsewhere(const std::filesystem::path& file, const std::wstring& sharing);
    FileHeldElsewhere(const FileHeldElsewhere&) = delete;
    FileHeldElsewhere& operator=(const FileHeldElsewhere&) = delete;
    ~FileHeldElsewhere();

    // Whether the other process has the file open; what it said otherwise.
    bool Holding() const { return answer_ == "held"; }
    const std::string& Answer() const { return answer_; }

  private:
    void* process_ = nullptr;
    void* input_ = nullptr;
    std::string answer_;
};
