// What the window and a running update share, and the watch the window keeps on its statements.
#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "platform/db/Database.h"

namespace app {

// Shared by the window's thread and the worker's for one job. The worker only stores what it
// has done, so that following a run costs it two stores a row; the window reads them.
struct RunControl {
    std::atomic<bool> stop{false};     // end after the batch being sent (and stop a download)
    std::atomic<bool> givenUp{false};  // commit nothing more: the window gave the run up
    std::atomic<int> rowsDone{-1};     // -1 while the workbook loads: no statement runs yet
    std::atomic<int> rowsToWrite{0};

    // Called on the worker's thread as the statements begin (0 done) and after each commit.
    void rowEnded(int done, int toWrite) noexcept {
        rowsToWrite.store(toWrite, std::memory_order_relaxed);
        rowsDone.store(done, std::memory_order_release);
    }
};

// The window's watch on the step in hand, from its own thread; it never waits. Ten times a
// second it shows the rows written (the worker only stores them: a repaint per row would cost
// more than the row), and it keeps the one deadline of the step, for a run as for the ending.
// When no row (or batch) has ended for the patience, the statement is cancelled; if the driver
// does not return within the grace after that, the step is given up. The patience of a run is
// the command time-out and a grace, for when the server cannot enforce its time-out (its
// process stopped, the network path dead); an ending shortens it.
class RunWatch : public QObject {
  public:
    using Duration = std::chrono::milliseconds;
    static constexpr std::chrono::seconds grace{5};

    explicit RunWatch(QObject* parent = nullptr);

    // Watches the step of `control`; `connection` (none for a download) is the one whose
    // statement is cancelled. Until hurried, only a step that writes rows is timed. `giveUp` is
    // called at most once.
    void start(std::shared_ptr<RunControl> control, std::shared_ptr<db::Connection> connection,
               Duration patience, std::function<void(int rowsDone, int rowsToWrite)> showProgress,
               std::function<void()> giveUp);
    // The step is to end: the cancel comes at most `patience` from now, the giving up at most
    // `grace` after it. Only ever shortens the deadline.
    void hurry(Duration patience, Duration grace);
    void stop() noexcept;
    bool watching() const noexcept { return control_ != nullptr; }

  private:
    using Clock = std::chrono::steady_clock;
    void check();

    QTimer timer_;
    std::shared_ptr<RunControl> control_;
    std::shared_ptr<db::Connection> connection_;
    std::function<void(int, int)> showProgress_;
    std::function<void()> giveUp_;
    Duration patience_{};
    Duration grace_{grace};
    bool hurried_ = false;
    Clock::time_point cancelBy_;  // when the statement in hand is cancelled
    int rowsSeen_ = -1;
    bool cancelled_ = false;  // the statement of rowsSeen_
    Clock::time_point cancelledAt_;
};

// Cancels the statement running on `connection` from a thread of its own, so that a driver
// that blocks in its cancel does not block the caller. Keeps the connection alive meanwhile.
void cancelStatement(const std::shared_ptr<db::Connection>& connection);

}  // namespace app
