#include "app/CopyLock.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/files/Utf8Path.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace app {

CopyLock::State CopyLock::fail(State state, std::string why) noexcept {
    state_ = state;
    try {
        failure_ = files::utf8Text(file_) + " " + why;
    } catch (...) {  // out of memory: the state alone says it
    }
    return state_;
}

#ifdef _WIN32

// Opened without sharing write access: a second opener for writing is refused while this copy
// runs, and the system closes the handle when the process ends, however it ends. Deleting is
// shared, so that the end of the program can remove the file while it is still open.
CopyLock::State CopyLock::take() noexcept {
    if (state_ == State::Held) return state_;
    const HANDLE handle = ::CreateFileW(file_.c_str(), GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                        FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // A copy that is ending has the file deleted but not yet closed: it is still held.
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) {
            state_ = State::HeldByAnother;
            return state_;
        }
        return fail(State::Failed,
                    "cannot be opened (Windows error " + std::to_string(error) + ")");
    }
    handle_ = handle;
    const std::string pid = std::to_string(::GetCurrentProcessId()) + "\n";
    DWORD written = 0;
    ::SetEndOfFile(handle);
    ::WriteFile(handle, pid.data(), static_cast<DWORD>(pid.size()), &written, nullptr);
    state_ = State::Held;
    return state_;
}

void CopyLock::release() noexcept {
    if (handle_ != nullptr) {
        ::DeleteFileW(file_.c_str());
        ::CloseHandle(static_cast<HANDLE>(handle_));
    }
    handle_ = nullptr;
    state_ = State::Free;
}

#else

namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string notOurs(uid_t owner) {
    return "belongs to user " + std::to_string(owner) + ", not to this one";
}

}  // namespace

// Opens the file, made when missing, as long as it is a plain file of this user's; -1 otherwise,
// with the state said.
int CopyLock::openOwnFile(struct stat& opened) noexcept {
    const int fd =
        ::open(file_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        struct stat link {};
        if (error == ELOOP)
            fail(State::OtherUsers, "is a link, not a lock of this user's");
        else if (::lstat(file_.c_str(), &link) == 0 && link.st_uid != ::geteuid())
            fail(State::OtherUsers, notOurs(link.st_uid));
        else
            fail(State::Failed, std::string("cannot be opened: ") + std::strerror(error));
        return -1;
    }
    if (::fstat(fd, &opened) != 0) {
        fail(State::Failed, std::string("cannot be read: ") + std::strerror(errno));
    } else if (!S_ISREG(opened.st_mode)) {
        fail(State::OtherUsers, "is not a plain file");
    } else if (opened.st_uid != ::geteuid()) {
        fail(State::OtherUsers, notOurs(opened.st_uid));
    } else {
        return fd;
    }
    ::close(fd);
    return -1;
}

// flock() is let go of when the process ends. A copy that ends removes the file first: a start
// that opened it just before may then lock a file without a name, so the lock counts only when the
// path still names the locked file.
CopyLock::State CopyLock::take() noexcept {
    if (state_ == State::Held) return state_;
    for (int attempt = 0; attempt < 10; ++attempt) {
        struct stat opened {};
        const int fd = openOwnFile(opened);
        if (fd < 0) return state_;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error != EWOULDBLOCK)
                return fail(State::Failed,
                            std::string("cannot be locked: ") + std::strerror(error));
            state_ = State::HeldByAnother;
            return state_;
        }
        struct stat named {};
        if (::lstat(file_.c_str(), &named) != 0 || !sameFile(named, opened)) {
            ::close(fd);  // removed by the copy that ended meanwhile: the next file is the lock
            continue;
        }
        fd_ = fd;
        const std::string pid = std::to_string(::getpid()) + "\n";
        if (::ftruncate(fd, 0) == 0) (void)!::write(fd, pid.data(), pid.size());
        state_ = State::Held;
        return state_;
    }
    return fail(State::Failed, "was removed each time it was locked");
}

void CopyLock::release() noexcept {
    if (fd_ >= 0) {
        ::unlink(file_.c_str());
        ::close(fd_);
    }
    fd_ = -1;
    state_ = State::Free;
}

#endif

}  // namespace app
