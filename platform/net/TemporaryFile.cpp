#include "platform/net/TemporaryFile.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <system_error>
#include <utility>

#include "platform/net/Download.h"

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace net::detail {
namespace {

constexpr std::size_t kUniqueLength = 6;  // the XXXXXX of the name

// The few file calls the temporary file needs, on POSIX and on Windows.
#ifdef _WIN32
NativePath nativePath(const std::filesystem::path& path) {
    return path.wstring();
}

// Windows has no mkstemp: draw names until one can be created exclusively. The file is opened
// without sharing deletion, so that nobody deletes it while it is written.
int createUnique(NativePath& pattern) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (std::size_t i = pattern.size() - kUniqueLength; i < pattern.size(); ++i)
            pattern[i] = L"0123456789abcdefghijklmnopqrstuvwxyz"[random() % 36];
        const int fd =
            _wopen(pattern.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                   _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}
long writeSome(int fd, const char* data, std::size_t size) {
    return _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}
int flushToDisk(int fd) {
    return _commit(fd);
}
int closeFile(int fd) {
    return _close(fd);
}
void removeFile(const NativePath& path) {
    DeleteFileW(path.c_str());
}
bool replaceFile(const NativePath& from, const std::filesystem::path& to) {
    return MoveFileExW(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}
// A file that a running download writes cannot be deleted, so trying is the whole test.
void removeIfStale(const std::filesystem::path& file) {
    DeleteFileW(file.c_str());
}
#else
NativePath nativePath(const std::filesystem::path& path) {
    return path.string();
}

// Created with O_EXCL and mode 0600, and locked for as long as it is open. Until the lock is
// taken, a clean-up beside it may take the new file for a stale one and remove it: then the lock
// is held on a file without a name, and another file is made.
int createUnique(NativePath& pattern) {
    const NativePath unfilled = pattern;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) return fd;
        ::flock(fd, LOCK_EX);  // a clean-up holds it only while it removes the file
        struct stat status {};
        if (::fstat(fd, &status) != 0 || status.st_nlink > 0) return fd;
        ::close(fd);
        pattern = unfilled;
    }
    return -1;
}
long writeSome(int fd, const char* data, std::size_t size) {
    return ::write(fd, data, size);
}
int flushToDisk(int fd) {
    return ::fsync(fd);
}
int closeFile(int fd) {
    return ::close(fd);
}
void removeFile(const NativePath& path) {
    ::unlink(path.c_str());
}
bool replaceFile(const NativePath& from, const std::filesystem::path& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}
// Removed only if it is a plain file whose lock nobody holds: the process that wrote it has
// ended. A link, a pipe or a file that cannot be read is left alone.
void removeIfStale(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        ::unlink(file.c_str());
    ::close(fd);
}
#endif

// "." + the target's name + "."; the unique part follows.
std::filesystem::path temporaryPrefix(const std::filesystem::path& target) {
    std::filesystem::path prefix = ".";
    prefix += target.filename();
    prefix += ".";
    return prefix;
}

bool isTemporaryName(const NativePath& name, const NativePath& prefix) {
    if (name.size() != prefix.size() + kUniqueLength || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    return std::all_of(
        name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), [](auto c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        });
}

}  // namespace

TemporaryFile::TemporaryFile(const std::filesystem::path& target) {
    if (target.filename().empty()) return;
    std::filesystem::path hidden = temporaryPrefix(target);
    hidden += NativePath(kUniqueLength, 'X');
    NativePath pattern = nativePath(target.parent_path() / hidden);
    fd_ = createUnique(pattern);
    if (fd_ < 0) return;
    path_ = pattern;
    identified_ = files::identifyOpenFile(fd_, identity_);
}

TemporaryFile::~TemporaryFile() {
    if (fd_ >= 0) closeFile(fd_);
    if (!path_.empty() && !committed_) removeFile(path_);
}

bool TemporaryFile::write(const char* data, std::size_t size) {
    while (size > 0) {
        const long n = writeSome(fd_, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
        written_ += n;
    }
    return true;
}

int TemporaryFile::commit(const std::filesystem::path& target) {
    const int fd = std::exchange(fd_, -1);
    if (flushToDisk(fd) != 0) {
        closeFile(fd);
        return status::kTemporaryFile;
    }
    if (closeFile(fd) != 0) return status::kTemporaryFile;
    if (!replaceFile(path_, target)) return status::kRename;
    committed_ = true;
    return status::kOk;
}

void removeStaleTemporaryFiles(const std::filesystem::path& target) {
    if (target.filename().empty()) return;
    const NativePath prefix = nativePath(temporaryPrefix(target));
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (isTemporaryName(nativePath(entry->path().filename()), prefix))
            removeIfStale(entry->path());
    }
}

void removeFileOrLink(const std::filesystem::path& path) {
    // unlink and DeleteFileW refuse a folder, where std::filesystem::remove would take an empty
    // one.
    removeFile(nativePath(path));
}

}  // namespace net::detail
