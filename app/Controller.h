// The window's life, beside the window: the jobs on the worker (connect, download, update run),
// the busy state, the reconnect and the ending. The window's handlers forward here; this decides
// the messages and the button's state, and the window shows them.
#pragma once

#include <QObject>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "app/RunWatch.h"
#include "app/SiteValues.h"
#include "update/PriceUpdate.h"

namespace app {

class MainWindow;
class Worker;
struct WindowServices;
struct WorkerParts;

class Controller : public QObject {
  public:
    // The slow step in hand on the worker.
    enum class Step { None, Connecting, Downloading, Updating };
    // How the program is to end: not asked; after the step in hand, with its outcome told (the
    // close box); now, without waiting for a message (a signal, the end of the session); done
    // (the clean-up has run and the end is asked for). It only moves forward.
    enum class End { None, AfterStep, Now, Done };

    Controller(MainWindow& form, SiteValues site, const WindowServices& services);
    ~Controller() override;

    void prepare();   // connects, then downloads; the button is enabled when both succeed
    void press();     // one update run; its outcome is told when it ends
    void closeBox();  // the window's close: at once, or after the step in hand
    void endNow();    // an end from outside: no message is waited for

    Step step() const noexcept { return step_; }
    End end() const noexcept { return end_; }

  private:
    struct DownloadResult;
    struct UpdateResult;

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
    void abandonStep();

    void connected(std::exception_ptr failure);
    void startDownload();
    void downloaded(DownloadResult result);
    void updateEnded(UpdateResult result);
    void tellOutcome(const UpdateResult& result);

    MainWindow& form_;
    SiteValues site_;
    std::function<void(const QString&)> showMessage_;
    std::function<void()> requestQuit_;
    std::shared_ptr<WorkerParts> parts_;
    std::unique_ptr<Worker> worker_;
    std::shared_ptr<RunControl> control_;
    RunWatch watch_;  // progress and the deadline of the step in hand
    Step step_ = Step::None;
    End end_ = End::None;
    int messagesOpen_ = 0;
    bool reconnect_ = false;  // the connection is gone: the next run opens it first
    // The file the download wrote, which a run reads and nothing else; none before a download
    // succeeded.
    std::shared_ptr<const files::FileRecord> downloaded_;
};

}  // namespace app
