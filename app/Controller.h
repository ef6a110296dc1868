// The window's life, beside the window: the jobs on the worker (connect, download, update run),
// the busy state, the reconnect and the ending. The window's handlers forward here; this decides
// the messages and the button's state, and shows them through the window's view.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "app/Lifecycle.h"
#include "app/RunWatch.h"
#include "app/SiteValues.h"
#include "app/WindowView.h"

namespace files {
struct FileRecord;
}

namespace app {

class Worker;
struct WorkerParts;
struct DownloadResult;
struct UpdateResult;

class Controller : public QObject {
  public:
    using Step = Lifecycle::Step;
    using End = Lifecycle::End;

    Controller(WindowView& view, SiteValues site, const WindowServices& services);
    ~Controller() override;

    void prepare();   // connects, then downloads; the button is enabled when both succeed
    void press();     // one update run; its outcome is told when it ends
    void closeBox();  // the window's close: at once, or after the step in hand
    void endNow();    // an end from outside: no message is waited for

    Step step() const noexcept { return life_.step(); }
    End end() const noexcept { return life_.end(); }
    // What the worker's jobs work on now.
    const WorkerParts& parts() const noexcept { return *parts_; }

  private:
    bool onWindowThread() const;
    void newWorker();
    template <class Result>
    void runOnWorker(Step step, std::function<Result()> job, void (Controller::*then)(Result));
    void setStep(Step step);
    void setEnd(End end);
    void showState();
    bool goesOn();
    void tell(const char* text);
    void finish();
    void stopStep(RunWatch::Duration patience, RunWatch::Duration grace);
    void abandonStep();

    void connected(std::exception_ptr failure);
    void startDownload();
    void downloaded(DownloadResult result);
    void updateEnded(UpdateResult result);

    WindowView& view_;
    SiteValues site_;
    std::function<void(const QString&)> showMessage_;
    std::function<void()> requestQuit_;
    std::shared_ptr<WorkerParts> parts_;
    std::unique_ptr<Worker> worker_;
    std::shared_ptr<RunControl> control_;
    RunWatch watch_;  // progress and the deadline of the step in hand
    Lifecycle life_;
    bool reconnect_ = false;  // the connection is gone: the next run opens it first
    // The file the download wrote, which a run reads and nothing else; none before a download
    // succeeded.
    std::shared_ptr<const files::FileRecord> downloaded_;
};

}  // namespace app
