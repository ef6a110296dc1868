#include "platform/files/FileRecord.h"

#include <fcntl.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/files/Utf8Path.h"

#ifdef _WIN32
#include <io.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace files {
namespace {

// A descriptor closed on every way out.
class OpenFile {
  public:
    explicit OpenFile(const std::filesystem::path& path) {
#ifdef _WIN32
        fd_ = ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
#else
        // A link at the path is never followed: the download replaces the path by a rename, so
        // a link there was put by someone else.
        fd_ = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
#endif
    }
    ~OpenFile() {
#ifdef _WIN32
        if (fd_ >= 0) ::_close(fd_);
#else
        if (fd_ >= 0) ::close(fd_);
#endif
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int fd() const {
        return fd_;
    }

    // Up to `size` bytes; 0 at the end, -1 on an error.
    long read(char* data, std::size_t size) const {
#ifdef _WIN32
        return ::_read(fd_, data, static_cast<unsigned>(size));
#else
        for (;;) {
            const long n = ::read(fd_, data, size);
            if (n >= 0 || errno != EINTR) return n;
        }
#endif
    }

  private:
    int fd_ = -1;
};

}  // namespace

bool identifyOpenFile(int fd, FileIdentity& identity) noexcept {
#ifdef _WIN32
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    BY_HANDLE_FILE_INFORMATION information{};
    if (handle == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(handle, &information))
        return false;
    identity.volume = information.dwVolumeSerialNumber;
    identity.file = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    return true;
#else
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    identity.volume = static_cast<std::uint64_t>(status.st_dev);
    identity.file = static_cast<std::uint64_t>(status.st_ino);
    return true;
#endif
}

std::string readRecordedFile(const std::filesystem::path& path, const FileRecord& record) {
    const OpenFile file(path);
    if (file.fd() < 0) {
        const int error = errno;
        if (error == ELOOP)
            throw FileReplacedError(utf8Text(path) +
                                    " is a link now, not the file that was downloaded");
        throw std::runtime_error(utf8Text(path) + ": " + std::strerror(error));
    }
    FileIdentity identity;
    if (!identifyOpenFile(file.fd(), identity) || identity != record.identity)
        throw FileReplacedError(utf8Text(path) +
                                " is not the file that was downloaded: another file was put "
                                "in its place; nothing is read from it");
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(record.digest.size));
    Sha256 sha;
    std::array<char, 1 << 16> buffer;
    for (;;) {
        const long n = file.read(buffer.data(), buffer.size());
        if (n < 0) throw std::runtime_error(utf8Text(path) + ": " + std::strerror(errno));
        if (n == 0) break;
        sha.add({buffer.data(), static_cast<std::size_t>(n)});
        bytes.append(buffer.data(), static_cast<std::size_t>(n));
        if (static_cast<std::int64_t>(bytes.size()) > record.digest.size) break;
    }
    if (static_cast<std::int64_t>(bytes.size()) != record.digest.size ||
        sha.hex() != record.digest.sha256)
        throw FileReplacedError(utf8Text(path) +
                                " no longer holds the bytes that were downloaded: it was "
                                "changed since; nothing is read from it");
    return bytes;
}

}  // namespace files
