// The single-copy lock: a file in a folder of the user's own that the running copy holds open
// and locked. The system lets go of it when the process ends in any way, so a copy that crashed
// never blocks the next start, whatever the file says; the process number written into it is for
// people alone. A file there that belongs to another user, or is a link, is never trusted nor
// taken over.
#pragma once

#include <filesystem>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace app {

class CopyLock {
  public:
    enum class State {
        Free,           // not yet tried, or let go
        Held,           // this copy holds it
        HeldByAnother,  // a running process holds it
        OtherUsers,     // the file belongs to another user, or is a link or no plain file
        Failed,         // the file cannot be made or locked; failure() says why
    };

    explicit CopyLock(std::filesystem::path file) : file_(std::move(file)) {}
    // Removes the file when this copy holds it, then lets go of it.
    ~CopyLock() { release(); }
    CopyLock(const CopyLock&) = delete;
    CopyLock& operator=(const CopyLock&) = delete;

    // Tries once, without waiting. Never throws.
    State take() noexcept;

    // Removes the file when this copy holds it, then lets go of it; the state is Free again.
    void release() noexcept;

    State state() const noexcept { return state_; }
    // Why the lock is Failed or OtherUsers, for a diagnostic line.
    const std::string& failure() const noexcept { return failure_; }
    const std::filesystem::path& file() const noexcept { return file_; }

  private:
    State fail(State state, std::string why) noexcept;
#ifndef _WIN32
    int openOwnFile(struct stat& opened) noexcept;
#endif

    std::filesystem::path file_;
    State state_ = State::Free;
    std::string failure_;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

}  // namespace app
