// What the window and a running update share, and the watch the window keeps on its statements.
#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "platform/db/Database.h"

// Shared by the window's thread and the worker's for one job. The worker only stores what it
// has done, so that following a run costs it two stores a row; the window reads them.
struct RunControl {
    std::atomic<bool> stop{false};  // end after the row being sent (and stop a download)
    std::atomic<int> rowsDone{-1};  // -1 while the workbook loads: no statement runs yet
    std::atomic<int> rowsToWrite{0};

    // Called on the worker's thread as the statements begin (0 done) and after each row.
    void rowEnded(int done, int toWrite) noexcept {
        rowsToWrite.store(toWrite, std::memory_order_relaxed);
        rowsDone.store(done, std::memory_order_release);
    }
};

// The window's watch on a run, from its own thread; it never waits. Ten times a second it shows
// the rows written (the worker only stores them: a repaint per row would cost more than the
// row), and it keeps a deadline of our own on the statements, for when the server cannot enforce
// the command time-out (its process stopped, the network path dead): when no row has ended for
// the command time-out and a grace, the statement is cancelled; if the driver does not return
// within another grace, the run is given up.
class RunWatch : public QObject {
  public:
    static constexpr std::chrono::seconds grace{5};

    explicit RunWatch(QObject* parent);

    // Watches the run of `control` on `connection`; `giveUp` is called at most once.
    void start(std::shared_ptr<RunControl> control, std::shared_ptr<db::Connection> connection,
               std::chrono::seconds commandTimeout,
               std::function<void(int rowsDone, int rowsToWrite)> showProgress,
               std::function<void()> giveUp);
    void stop() noexcept;

  private:
    void check();

    QTimer timer_;
    std::shared_ptr<RunControl> control_;
    std::shared_ptr<db::Connection> connection_;
    std::chrono::seconds commandTimeout_{};
    std::function<void(int, int)> showProgress_;
    std::function<void()> giveUp_;
    int rowsSeen_ = -1;
    std::chrono::steady_clock::time_point rowsChanged_;  // when rowsSeen_ last changed
    bool cancelled_ = false;                             // the statement of rowsSeen_
    std::chrono::steady_clock::time_point cancelledAt_;
};

// Cancels the statement running on `connection` from a thread of its own, so that a driver
// that blocks in its cancel does not block the caller. Keeps the connection alive meanwhile.
void cancelStatement(const std::shared_ptr<db::Connection>& connection);
