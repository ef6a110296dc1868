// One running copy per workbook and user: a second start brings the running window to the front
// and ends, before it connects, downloads or deletes anything. Two copies would download to the
// same file, and closing one would delete the other's workbook.
//
// The lock and the socket that later starts knock on live in a folder of the user's alone:
// $XDG_RUNTIME_DIR/price-updater when that folder is this user's and private, else the
// price-updater folder in the user's cache (on Windows in the local application data folder,
// beside a named pipe that only its user may open). Never beside the workbook or in the shared
// temporary folder, where another user could make them first. A lock or socket there of another
// user is never trusted nor taken over.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/CopyLock.h"

namespace app {

class SingleInstance : public QObject {
    Q_OBJECT
  public:
    enum class Claim {
        Run,          // no other copy runs (or the guard cannot be had at all, said on stderr)
        AnotherCopy,  // another copy of this user's runs and was asked to come to the front
        OtherUsers,   // the lock or the socket belongs to another user: this start ends
        NoAnswer,     // a running process holds the lock but does not answer: this start ends
    };

    // Names the lock and the socket for `localWorkbook`; nothing is made before claim().
    explicit SingleInstance(const std::filesystem::path& localWorkbook, QObject* parent = nullptr);

    // Takes the lock and listens for later starts, or asks the copy that holds it to come to the
    // front, waiting a few seconds for a copy that is only starting. Says on standard error why
    // a start cannot go on. Never throws.
    Claim claim();

    // The lock file, and whether this copy holds it.
    std::filesystem::path lockFile() const { return lock_.file(); }
    bool holdsLock() const { return lock_.state() == CopyLock::State::Held; }
    // Where later starts knock: a socket's path on Linux, a pipe's name on Windows.
    const QString& serverName() const { return serverName_; }

    // Called in the running copy, on the thread that claimed, each time another copy starts.
    void onAnotherStart(std::function<void()> bringToFront);

  private:
    enum class Knock { Answered, Absent, OtherUsers };
    std::optional<Claim> tryOnce();
    bool listen();
    Knock knock();

    std::filesystem::path folder_;
    CopyLock lock_;
    QString serverName_;
    QLocalServer server_;
    std::function<void()> bringToFront_;
};

// The folder of the user's own that holds the single-copy lock and socket; empty when there is
// none. Not made here.
std::filesystem::path singleCopyFolder();

// Brings `window` to the front: restored if minimised, raised and activated, and with it the
// message box it may be waiting on.
void bringToFront(QWidget& window);

}  // namespace app
