#include "app/RunWatch.h"

#include <thread>

namespace {
using Clock = std::chrono::steady_clock;
}  // namespace

void cancelStatement(const std::shared_ptr<db::Connection>& connection) {
    std::thread([connection] { connection->cancel(); }).detach();
}

RunWatch::RunWatch(QObject* parent) : QObject(parent) {
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, [this] { check(); });
}

void RunWatch::start(std::shared_ptr<RunControl> control,
                     std::shared_ptr<db::Connection> connection,
                     std::chrono::seconds commandTimeout,
                     std::function<void(int rowsDone, int rowsToWrite)> showProgress,
                     std::function<void()> giveUp) {
    control_ = std::move(control);
    showProgress_ = std::move(showProgress);
    connection_ = std::move(connection);
    commandTimeout_ = commandTimeout;
    giveUp_ = std::move(giveUp);
    rowsSeen_ = -1;
    cancelled_ = false;
    timer_.start();
}

void RunWatch::stop() noexcept {
    timer_.stop();
    control_.reset();
    connection_.reset();
    showProgress_ = nullptr;
    giveUp_ = nullptr;
}

void RunWatch::check() {
    const int rowsDone = control_->rowsDone.load(std::memory_order_acquire);
    if (rowsDone < 0) return;  // still loading the workbook: no statement runs
    showProgress_(rowsDone, control_->rowsToWrite.load(std::memory_order_relaxed));
    const Clock::time_point now = Clock::now();
    if (rowsDone != rowsSeen_) {
        rowsSeen_ = rowsDone;
        rowsChanged_ = now;
        cancelled_ = false;
    } else if (!cancelled_ && now - rowsChanged_ > commandTimeout_ + grace) {
        cancelled_ = true;
        cancelledAt_ = now;
        cancelStatement(connection_);
    } else if (cancelled_ && now - cancelledAt_ > grace) {
        const std::function<void()> giveUp = std::move(giveUp_);
        stop();
        if (giveUp) giveUp();
    }
}
