// One running copy per workbook, and so per user (the workbook lives in the user's own folder): a
// second start brings the running window to the front and ends, before it connects, downloads or
// deletes anything. Two copies would download to the same file, and closing one would delete the
// other's workbook.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <filesystem>
#include <functional>

class SingleInstance : public QObject {
    Q_OBJECT
  public:
    // The lock is a hidden file beside `localWorkbook`; the system releases it when the process
    // ends in any way, so a copy that crashed does not block the next start.
    explicit SingleInstance(const std::filesystem::path& localWorkbook, QObject* parent = nullptr);

    // True when no other copy runs: this one then holds the lock and listens for later starts.
    // Otherwise asks the running copy to come to the front and returns false. Where the lock
    // cannot be taken at all (a folder that cannot be written), this copy runs. Never throws.
    bool claim();

    // The lock file, and whether this copy holds it.
    std::filesystem::path lockFile() const { return lock_.fileName().toStdWString(); }
    bool holdsLock() const { return lock_.isLocked(); }

    // Called in the running copy, on the thread that claimed, each time another copy starts.
    void onAnotherStart(std::function<void()> bringToFront);

  private:
    void listen();
    void askRunningCopy() const;

    QLockFile lock_;
    QString serverName_;
    QLocalServer server_;
    std::function<void()> bringToFront_;
};

// Brings `window` to the front: restored if minimised, raised and activated, and with it the
// message box it may be waiting on.
void bringToFront(QWidget& window);
