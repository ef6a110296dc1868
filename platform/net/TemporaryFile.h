// The file a download writes before it becomes the target, and the clean-up of ones left behind.
// Internal to platform/net.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/files/FileRecord.h"

namespace net::detail {

#ifdef _WIN32
using NativePath = std::wstring;
#else
using NativePath = std::string;
#endif

// A file created exclusively beside the target, named "." + the target's name + "." + six
// letters or digits, private to the user, so that the target only ever changes by one rename of
// a complete file. Removed again unless committed. While it is open it is locked (POSIX) or
// cannot be deleted (Windows), so that a clean-up at start tells it from one a killed process
// left behind.
class TemporaryFile {
  public:
    explicit TemporaryFile(const std::filesystem::path& target);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool valid() const { return fd_ >= 0; }
    std::int64_t size() const { return written_; }
    // The file's identity, which the rename of commit() keeps; false when the system gave none.
    bool identified() const { return identified_; }
    const files::FileIdentity& identity() const { return identity_; }

    // Appends `size` bytes; false when the file system refuses them.
    bool write(const char* data, std::size_t size);
    // Flushes the file to disk and renames it over `target`: status::kOk, kTemporaryFile or
    // kRename.
    int commit(const std::filesystem::path& target);

  private:
    NativePath path_;
    int fd_ = -1;
    std::int64_t written_ = 0;
    bool committed_ = false;
    bool identified_ = false;
    files::FileIdentity identity_;
};

// Removes the temporary files of downloads to `target` that no running download holds.
void removeStaleTemporaryFiles(const std::filesystem::path& target);

// Deletes the file or link at `path`, never a folder; the result is not examined.
void removeFileOrLink(const std::filesystem::path& path);

}  // namespace net::detail
