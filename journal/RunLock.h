// The lock a run holds in its journal while it goes on, so that another program can tell a run
// still going from one whose program is gone (killed, or its end never recorded): a lock of one
// byte, at the run's id, in the file beside the journal named as it with "-runs" added. The
// system lets it go when the program ends, however it ends.
#pragma once

#include <cstdint>
#include <filesystem>

namespace journal {

class RunLock {
  public:
    // Takes run `run`'s lock of `journalFile`. Throws JournalError.
    RunLock(const std::filesystem::path& journalFile, std::int64_t run);
    ~RunLock();
    RunLock(RunLock&& other) noexcept;
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;
    RunLock& operator=(RunLock&&) = delete;

    // Whether a program holds run `run`'s lock of `journalFile` now (this one too, through
    // another RunLock). Never throws: a lock file that cannot be opened holds no lock.
    static bool held(const std::filesystem::path& journalFile, std::int64_t run) noexcept;

  private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int descriptor_ = -1;
#endif
    std::int64_t run_ = 0;
};

}  // namespace journal
