#include "app/Worker.h"

#include <QCoreApplication>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace app {

namespace worker_detail {

// The window's end of the reports: a context object on the window's thread that the reports are
// queued to. Deleting it (with the window, or when the worker is abandoned) drops the reports
// not yet delivered, and the lock keeps a report from being queued to it while it goes.
struct Channel {
    std::mutex lock;
    QObject* context = nullptr;

    void close() noexcept {
        const std::lock_guard<std::mutex> held(lock);
        context = nullptr;
    }
};

class ChannelContext : public QObject {
  public:
    ChannelContext(std::shared_ptr<Channel> channel, QObject* window)
        : QObject(window), channel_(std::move(channel)) {
        channel_->context = this;
    }
    ~ChannelContext() override { channel_->close(); }

  private:
    std::shared_ptr<Channel> channel_;
};

// The queue and the thread that empties it. Shared with the thread, so that an abandoned thread
// never reaches freed memory.
struct Jobs {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::function<void(const Reporter&)>> queue;
    bool ending = false;  // no further job is taken
    std::thread thread;
};

}  // namespace worker_detail

namespace {

using worker_detail::Jobs;

void runJobs(std::shared_ptr<Jobs> jobs, const Reporter& report) {
    for (;;) {
        std::function<void(const Reporter&)> job;
        {
            std::unique_lock<std::mutex> held(jobs->lock);
            jobs->changed.wait(held, [&] { return jobs->ending || !jobs->queue.empty(); });
            if (jobs->queue.empty()) return;
            job = std::move(jobs->queue.front());
            jobs->queue.pop_front();
        }
        job(report);
    }
}

}  // namespace

Reporter::Reporter(std::shared_ptr<worker_detail::Channel> channel)
    : channel_(std::move(channel)) {}

void Reporter::operator()(std::function<void()> call) const {
    const std::lock_guard<std::mutex> held(channel_->lock);
    if (channel_->context != nullptr) {
        QMetaObject::invokeMethod(channel_->context, std::move(call), Qt::QueuedConnection);
    }
}

Worker::Worker(QObject* window)
    : channel_(std::make_shared<worker_detail::Channel>()), jobs_(std::make_shared<Jobs>()) {
    if (window != nullptr) new worker_detail::ChannelContext(channel_, window);
    jobs_->thread = std::thread(runJobs, jobs_, Reporter(channel_));
}

Worker::~Worker() {
    if (abandoned_) return;
    {
        const std::lock_guard<std::mutex> held(jobs_->lock);
        jobs_->ending = true;
    }
    jobs_->changed.notify_one();
    jobs_->thread.join();
}

void Worker::post(std::function<void(const Reporter&)> job) {
    {
        const std::lock_guard<std::mutex> held(jobs_->lock);
        jobs_->queue.push_back(std::move(job));
    }
    jobs_->changed.notify_one();
}

void Worker::abandon() noexcept {
    if (abandoned_) return;
    abandoned_ = true;
    {
        const std::lock_guard<std::mutex> held(jobs_->lock);
        jobs_->ending = true;
        jobs_->queue.clear();
    }
    jobs_->changed.notify_one();
    {
        const std::lock_guard<std::mutex> held(channel_->lock);
        if (channel_->context != nullptr) {
            // Reports already queued are dropped with it, not delivered before it goes.
            QCoreApplication::removePostedEvents(channel_->context);
            channel_->context->deleteLater();
        }
        channel_->context = nullptr;
    }
    jobs_->thread.detach();
}

}  // namespace app
