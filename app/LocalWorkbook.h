// The local workbook's owner for the running program: the single-copy guard for it, the
// temporary files that a killed copy left, and the delete at every end the process can see: the
// window's close, and the ends that pass the window by (Qt's exit when the X connection is lost,
// an error that nothing caught). The folder itself is made by defaultLocalWorkbook().
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "app/SingleInstance.h"

class QWidget;

namespace app {

class LocalWorkbook {
  public:
    // From here until this object goes, an exit() or std::terminate deletes the workbook.
    explicit LocalWorkbook(std::filesystem::path path);
    ~LocalWorkbook();
    LocalWorkbook(const LocalWorkbook&) = delete;
    LocalWorkbook& operator=(const LocalWorkbook&) = delete;

    // Run when this copy is to run: it holds the single-copy lock, or the lock cannot be had at
    // all (said on standard error); then removes what a killed copy left beside the workbook.
    // AnotherCopy when another copy runs, which is asked to come to the front; OtherUsers or
    // NoAnswer when this start cannot go on (said on standard error). A workbook folder that
    // other users can write is named on standard error as a warning.
    SingleInstance::Claim claim();
    // Called in the running copy each time another one starts.
    void onAnotherStart(std::function<void()> bringToFront);

    // Deletes the workbook (a file or a link, never a folder), whether or not it exists.
    static void remove(const std::filesystem::path& path) noexcept;

  private:
    std::filesystem::path path_;
    std::unique_ptr<SingleInstance> instance_;  // none without a workbook folder
};

}  // namespace app
