// What the window and a running update share, and the watch the window keeps on its statements.
#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/db/Database.h"

// Shared by the window's thread and the worker's for one job.
struct RunControl {
    std::atomic<bool> stop{false};  // end after the row being sent (and stop a download)
    // When the last row ended, or the statements began (steady-clock ticks); 0 while loading.
    std::atomic<std::int64_t> lastRowEnd{0};
    std::atomic<int> rowsDone{0};
    std::atomic<int> rowsToWrite{0};

    // Called on the worker's thread as the statements begin (0 done) and after each row.
    void rowEnded(int done, int toWrite) noexcept;
};

// The window's watch on a run, from its own thread; it never waits. Ten times a second it shows
// the rows written (the worker only stores them: a repaint per row would cost more than the
// row), and it keeps a deadline of our own on the statements, for when the server cannot enforce
// the command time-out (its process stopped, the network path dead): a statement that has not
// returned within the command time-out and a grace is cancelled; if the driver does not return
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
    std::int64_t cancelledRow_ = 0;  // the lastRowEnd of the statement cancelled, 0 for none
    std::chrono::steady_clock::time_point cancelledAt_;
};

// Cancels the statement running on `connection` from a thread of its own, so that a driver
// that blocks in its cancel does not block the caller. Keeps the connection alive meanwhile.
void cancelStatement(const std::shared_ptr<db::Connection>& connection);
