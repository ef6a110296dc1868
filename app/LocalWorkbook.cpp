/*
 * Deletes the local workbook when the process ends without destroying its owner. The constructor
 * puts the path in one shared record under a mutex and registers an exit and a terminate handler,
 * which delete whatever the record still names. claim() withdraws the path when this copy is not
 * to run, and adds the lock file when it holds the lock. The destructor withdraws both without
 * deleting them.
 */
#include "app/LocalWorkbook.h"

#include <cstdlib>
#include <exception>
#include <mutex>

#include "app/FailureLines.h"
#include "app/SingleInstance.h"
#include "platform/files/UserFolders.h"
#include "platform/files/Utf8Path.h"
#include "platform/net/Download.h"

namespace app {

namespace {

// The workbook that an end passing the window by deletes; empty when there is none.
struct PendingDelete {
    std::mutex lock;
    std::filesystem::path path;
    std::filesystem::path lockFile;  // ours while we run: no one else may start meanwhile
    std::terminate_handler previous = nullptr;
};

PendingDelete& pending() {
    static PendingDelete* shared = new PendingDelete;  // never destroyed: exit() may need it
    return *shared;
}

void deletePending() noexcept {
    PendingDelete& state = pending();
    const std::lock_guard<std::mutex> held(state.lock);
    // The workbook goes before the lock file, so the lock file is still in place while the
    // workbook is being deleted.
    if (!state.path.empty()) LocalWorkbook::remove(state.path);
    if (!state.lockFile.empty()) LocalWorkbook::remove(state.lockFile);
    state.path.clear();
    state.lockFile.clear();
}

[[noreturn]] void deleteThenTerminate() {
    deletePending();
    const std::terminate_handler previous = pending().previous;
    // The abort below is reached when there was no earlier handler or when that handler returned.
    if (previous != nullptr) previous();
    std::abort();
}

void registerOnce() {
    // The static makes this run once. A second set_terminate would return deleteThenTerminate as
    // its own previous handler, and it would then call itself without end.
    static const bool registered = [] {
        std::atexit(deletePending);
        pending().previous = std::set_terminate(deleteThenTerminate);
        return true;
    }();
    (void)registered;
}

}  // namespace

LocalWorkbook::LocalWorkbook(std::filesystem::path path) : path_(std::move(path)) {
    if (path_.empty()) return;
    registerOnce();
    const std::lock_guard<std::mutex> held(pending().lock);
    pending().path = path_;
}

LocalWorkbook::~LocalWorkbook() {
    const std::lock_guard<std::mutex> held(pending().lock);
    // The record may no longer name this path, for instance after claim() cleared it; it is then
    // left as it is.
    if (pending().path != path_) return;
    pending().path.clear();
    pending().lockFile.clear();  // the lock's own owner unlocks it
}

SingleInstance::Claim LocalWorkbook::claim() {
    if (path_.empty()) {
        failure_lines::guardFailed("no workbook folder, so no single-copy lock; this copy runs");
        return SingleInstance::Claim::Run;
    }
    if (files::othersCanWrite(path_.parent_path()))
        failure_lines::workbookFolderShared(files::utf8Text(path_.parent_path()));
    instance_ = std::make_unique<SingleInstance>(path_);
    const SingleInstance::Claim claim = instance_->claim();
    if (claim != SingleInstance::Claim::Run) {
        const std::lock_guard<std::mutex> held(pending().lock);
        pending().path.clear();  // the running copy's workbook is not ours to delete
        return claim;
    }
    {
        const std::lock_guard<std::mutex> held(pending().lock);
        // A copy may be told to run without having the lock; the lock file is then not recorded
        // for deletion.
        if (instance_->holdsLock()) pending().lockFile = instance_->lockFile();
    }
    // Placed after the early return, because a copy that is already running may have a download
    // under way.
    net::removeStaleTemporaryFiles(path_);  // left by a run killed mid-download
    return claim;
}

void LocalWorkbook::onAnotherStart(std::function<void()> bringToFront) {
    // Call claim() first: until it has made the instance, the callback is dropped.
    if (instance_) instance_->onAnotherStart(std::move(bringToFront));
}

void LocalWorkbook::remove(const std::filesystem::path& path) noexcept {
    net::removeDownloadedFile(path);
}

}  // namespace app
