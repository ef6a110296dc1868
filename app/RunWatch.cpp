#include "app/RunWatch.h"

#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t ticksNow() noexcept {
    return Clock::now().time_since_epoch().count();
}

}  // namespace

void RunControl::rowEnded(int done, int toWrite) noexcept {
    rowsDone.store(done, std::memory_order_relaxed);
    rowsToWrite.store(toWrite, std::memory_order_relaxed);
    lastRowEnd.store(ticksNow(), std::memory_order_release);
}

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
    cancelledRow_ = 0;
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
    const std::int64_t lastRowEnd = control_->lastRowEnd.load(std::memory_order_acquire);
    if (lastRowEnd == 0) return;  // still loading the workbook: no statement runs
    showProgress_(control_->rowsDone.load(std::memory_order_relaxed),
                  control_->rowsToWrite.load(std::memory_order_relaxed));
    const Clock::time_point now = Clock::now();
    if (cancelledRow_ != lastRowEnd) {
        const auto running = now - Clock::time_point(Clock::duration(lastRowEnd));
        if (running <= commandTimeout_ + grace) return;
        cancelledRow_ = lastRowEnd;
        cancelledAt_ = now;
        cancelStatement(connection_);
    } else if (now - cancelledAt_ > grace) {
        const std::function<void()> giveUp = std::move(giveUp_);
        stop();
        if (giveUp) giveUp();
    }
}
