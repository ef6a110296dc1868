#include "app/RunWatch.h"

#include <algorithm>
#include <thread>

namespace app {

void cancelStatement(const std::shared_ptr<db::Connection>& connection) {
    std::thread([connection] { connection->cancel(); }).detach();
}

RunWatch::RunWatch(QObject* parent) : QObject(parent) {
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, [this] { check(); });
}

void RunWatch::start(std::shared_ptr<RunControl> control,
                     std::shared_ptr<db::Connection> connection, Duration patience,
                     std::function<void(int rowsDone, int rowsToWrite)> showProgress,
                     std::function<void()> giveUp) {
    control_ = std::move(control);
    connection_ = std::move(connection);
    patience_ = patience;
    grace_ = grace;
    showProgress_ = std::move(showProgress);
    giveUp_ = std::move(giveUp);
    hurried_ = false;
    rowsSeen_ = -1;
    cancelled_ = false;
    cancelBy_ = Clock::now() + patience_;
    timer_.start();
}

void RunWatch::hurry(Duration patience, Duration grace) {
    if (!watching()) return;
    const Clock::time_point now = Clock::now();
    hurried_ = true;
    patience_ = std::min(patience_, patience);
    grace_ = std::min(grace_, grace);
    cancelBy_ = std::min(cancelBy_, now + patience);
    if (cancelled_) cancelledAt_ = std::min(cancelledAt_, now);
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
    if (rowsDone >= 0 && showProgress_)
        showProgress_(rowsDone, control_->rowsToWrite.load(std::memory_order_relaxed));
    const Clock::time_point now = Clock::now();
    if (rowsDone != rowsSeen_) {  // a row ended: the next statement has its own patience
        rowsSeen_ = rowsDone;
        cancelled_ = false;
        cancelBy_ = hurried_ ? std::min(cancelBy_, now + patience_) : now + patience_;
    }
    if (rowsDone < 0 && !hurried_) return;  // loading the workbook, or downloading
    if (!cancelled_ && now >= cancelBy_) {
        cancelled_ = true;
        cancelledAt_ = now;
        if (connection_) cancelStatement(connection_);
    } else if (cancelled_ && now - cancelledAt_ >= grace_) {
        const std::function<void()> giveUp = std::move(giveUp_);
        stop();
        if (giveUp) giveUp();
    }
}

}  // namespace app
