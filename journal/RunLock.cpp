/*
 * Marks a run as going on by locking one byte of a shared file, and tells others whether that byte
 * is locked. A RunLock opens the file, takes the lock and holds both until it is destroyed or
 * moved from; held() opens the file on its own and probes the same byte. On Windows the probe
 * takes a lock for a moment, elsewhere it merely asks. Nothing is written to the file: the locked
 * offsets may lie past its end.
 */
#include "journal/RunLock.h"

#include <utility>

#include "journal/Sqlite.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace journal {
namespace {

// Added after the extension: "a.db" gives "a.db-runs".
std::filesystem::path lockFile(const std::filesystem::path& journalFile) {
    std::filesystem::path file = journalFile;
    file += "-runs";
    return file;
}

#ifdef _WIN32

// Shares all access, so that several programs can have the file open and just the byte locks
// exclude. Makes the file when it is missing, for held() too.
HANDLE openLockFile(const std::filesystem::path& journalFile) {
    return CreateFileW(lockFile(journalFile).c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The 64-bit offset goes in two halves: run 4294967298 gives OffsetHigh 1 and Offset 2.
OVERLAPPED at(std::int64_t run) {
    OVERLAPPED overlapped{};
    overlapped.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(run) & 0xFFFFFFFFu);
    overlapped.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(run) >> 32);
    return overlapped;
}

// Fails at once instead of waiting; without the exclusive flag the lock is a shared one.
bool lock(HANDLE file, std::int64_t run, DWORD flags) {
    OVERLAPPED overlapped = at(run);
    return LockFileEx(file, flags | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &overlapped) != 0;
}

void unlock(HANDLE file, std::int64_t run) {
    OVERLAPPED overlapped = at(run);
    UnlockFileEx(file, 0, 1, 0, &overlapped);
}

#else

// Locks of the open file description (not of the process): a second descriptor of the same
// process, or its closing, does not take them away.
bool setLock(int descriptor, std::int64_t run, short type) {
    // The braces zero l_pid as well, without which the kernel refuses the F_OFD_ commands.
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(run);
    range.l_len = 1;
    return fcntl(descriptor, F_OFD_SETLK, &range) == 0;
}

#endif

}  // namespace

#ifdef _WIN32

RunLock::RunLock(const std::filesystem::path& journalFile, std::int64_t run)
    : handle_(openLockFile(journalFile)), run_(run) {
    // Turned into null, which the destructor takes to mean that there is nothing to release.
    if (handle_ == INVALID_HANDLE_VALUE) handle_ = nullptr;
    if (handle_ == nullptr || !lock(handle_, run, LOCKFILE_EXCLUSIVE_LOCK)) {
        // No destructor runs after a constructor throws, so the handle is closed here.
        if (handle_ != nullptr) CloseHandle(handle_);
        throw JournalError("the journal's lock of run " + std::to_string(run) + " in " +
                           utf8Name(lockFile(journalFile)) + " cannot be taken");
    }
}

RunLock::~RunLock() {
    if (handle_ == nullptr) return;
    // Unlocked by hand, since Windows does not promise how soon closing a handle frees its locks.
    unlock(handle_, run_);
    CloseHandle(handle_);
}

RunLock::RunLock(RunLock&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), run_(other.run_) {}

bool RunLock::held(const std::filesystem::path& journalFile, std::int64_t run) noexcept {
    const HANDLE file = openLockFile(journalFile);
    if (file == INVALID_HANDLE_VALUE) return false;
    // A shared lock fails against the run's exclusive one, but two programs asking at once do not
    // get in each other's way.
    const bool free = lock(file, run, 0);
    if (free) unlock(file, run);
    CloseHandle(file);
    return !free;
}

#else

// O_CLOEXEC keeps the descriptor from programs started by this one, in which the lock would
// otherwise live on.
RunLock::RunLock(const std::filesystem::path& journalFile, std::int64_t run)
    : descriptor_(::open(lockFile(journalFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)),
      run_(run) {
    if (descriptor_ < 0 || !setLock(descriptor_, run, F_WRLCK)) {
        if (descriptor_ >= 0) ::close(descriptor_);
        throw JournalError("the journal's lock of run " + std::to_string(run) + " in " +
                           utf8Name(lockFile(journalFile)) + " cannot be taken");
    }
}

RunLock::~RunLock() {
    if (descriptor_ >= 0) ::close(descriptor_);  // which lets the lock go
}

RunLock::RunLock(RunLock&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), run_(other.run_) {}

bool RunLock::held(const std::filesystem::path& journalFile, std::int64_t run) noexcept {
    // Without O_CREAT: asking makes no file, and a missing one means that no run is going.
    const int descriptor = ::open(lockFile(journalFile).c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    struct flock range {};
    range.l_type = F_RDLCK;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(run);
    range.l_len = 1;
    // Takes no lock: l_type becomes F_UNLCK when a read lock could be had, and otherwise describes
    // the lock in the way.
    const bool asked = fcntl(descriptor, F_OFD_GETLK, &range) == 0;
    ::close(descriptor);
    return asked && range.l_type != F_UNLCK;
}

#endif

}  // namespace journal
