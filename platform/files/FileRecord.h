// What names the bytes of a file the program wrote, so that a later read takes those bytes or
// none: the file itself (device and inode on POSIX, volume and file index on Windows, which a
// rename keeps) and its size and SHA-256.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/files/Sha256.h"

namespace files {

struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct FileRecord {
    FileIdentity identity;
    FileDigest digest;
};

// The identity of the file open as C runtime descriptor `fd`; false when the system cannot say.
bool identifyOpenFile(int fd, FileIdentity& identity) noexcept;

// Another file is at the recorded file's path, or the file there no longer holds its bytes.
class FileReplacedError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The bytes of the file at `path`, read from one opening of it, when it is the file `record`
// names and still holds the bytes it held. Throws FileReplacedError when it is not, and
// std::runtime_error when there is no file there or it cannot be read.
std::string readRecordedFile(const std::filesystem::path& path, const FileRecord& record);

}  // namespace files
