// The worker beside the window: one thread that runs the slow jobs (connect, download, update
// run) one at a time, in the order given, and sends what they report back to the window's thread.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

namespace app {

namespace worker_detail {
struct Channel;
struct Jobs;
}  // namespace worker_detail

// A job's way back to the window: each call runs later on the window's thread, in the order
// sent. Calls are dropped once the window is gone or the worker has been abandoned. Copyable;
// callable from any thread.
class Reporter {
  public:
    void operator()(std::function<void()> call) const;

  private:
    friend class Worker;
    explicit Reporter(std::shared_ptr<worker_detail::Channel> channel);
    std::shared_ptr<worker_detail::Channel> channel_;
};

class Worker {
  public:
    // Reports go to the thread of `window` while it lives; without a window they are dropped.
    explicit Worker(QObject* window);
    // Lets the jobs given so far end and waits for them, unless the worker was abandoned.
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Queues `job` to run on the worker's thread after the jobs before it. A job keeps what it
    // uses alive by its captures: an abandoned job may still be running when its window is gone.
    void post(std::function<void(const Reporter&)> job);

    // Leaves the thread to itself: it ends with the job it is in (which may never return), runs
    // no further job, and nothing it reports reaches the window any more. Never waits.
    void abandon() noexcept;

  private:
    std::shared_ptr<worker_detail::Channel> channel_;
    std::shared_ptr<worker_detail::Jobs> jobs_;
    bool abandoned_ = false;
};

}  // namespace app
