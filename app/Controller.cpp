#include "app/Controller.h"

#include <QThread>

#include "app/Jobs.h"
#include "app/MessageBox.h"
#include "app/Outcome.h"
#include "app/Worker.h"

namespace app {

namespace {

using namespace std::chrono_literals;

// The close box asks a run to stop after the batch being sent; one that has not
// returned by then is cancelled. An end from outside waits less.
constexpr RunWatch::Duration closePatience = 3s;
constexpr RunWatch::Duration endPatience = 1500ms;
constexpr RunWatch::Duration endGrace = 1500ms;
// A download has its own deadline; only an ending times it.
constexpr RunWatch::Duration unbounded = std::chrono::hours(24 * 365);

}  // namespace

// The controller, its watch and the worker's reports all live on the window's thread.
bool Controller::onWindowThread() const {
    return QThread::currentThread() == thread();
}

Controller::Controller(WindowView& view, SiteValues site, const WindowServices& services)
    : view_(view),
      site_(std::move(site)),
      showMessage_(services.showMessage),
      requestQuit_(services.requestQuit),
      control_(std::make_shared<RunControl>()) {
    newWorker();
}

// Waits for the job in hand unless the worker was abandoned; the reports it sends are dropped.
Controller::~Controller() = default;

// A fresh connection, query and table on a fresh worker: at start, and after a worker was left
// to a step that did not return.
void Controller::newWorker() {
    parts_ = std::make_shared<WorkerParts>();
    parts_->connection.commandTimeout = site_.commandTimeout;
    parts_->query.commandTimeout = site_.commandTimeout;
    worker_ = std::make_unique<Worker>(this);
}

// The result reaches `then` on the window's thread, in an event of its own: an error escaping
// it is shown by the application's guard on every event.
template <class Result>
void Controller::runOnWorker(Step step, std::function<Result()> job,
                             void (Controller::*then)(Result)) {
    Q_ASSERT(!life_.busy());  // one step at a time
    setStep(step);
    // `this` is used only by the report, which runs on the window's thread while it lives.
    worker_->post([job = std::move(job), then, this](const Reporter& report) {
        Result result = job();
        report([this, then, result = std::move(result)]() mutable {
            (this->*then)(std::move(result));
        });
    });
}

void Controller::setStep(Step step) {
    life_.setStep(step);
    if (step != Step::None) view_.enableUpdate(false);
    showState();
}

// The one function that changes the end; it only moves forward.
void Controller::setEnd(End end) {
    if (end <= life_.end()) return;
    life_.setEnd(end);
    showState();
}

void Controller::showState() {
    view_.showState(life_.busy(), life_.showsProgress(), life_.closingAfterRun());
}

// The one place that acts on an asked end, after each step and each message: true when the
// window goes on as it is.
bool Controller::goesOn() {
    if (life_.goesOn()) return true;
    if (life_.finishes()) finish();
    return false;
}

// Shows a message, unless there is none or the program is ending without waiting for one.
void Controller::tell(const char* text) {
    if (text == nullptr || !life_.tells()) return;
    life_.messageOpened();
    showMessage_(QString::fromUtf8(text));
    life_.messageClosed();
}

// The close-time clean-up, then the end of the program when the loop next runs; once. Whatever
// could still call back is stopped first: the watch, and a step still in hand, which is left.
void Controller::finish() {
    Q_ASSERT(onWindowThread());
    if (life_.end() == End::Done) return;
    setEnd(End::Done);
    watch_.stop();
    control_->stop = true;
    if (life_.busy()) {
        control_->givenUp = true;
        worker_->abandon();
        setStep(Step::None);
    }
    // A delete that fails is shown, and the program still ends.
    runGuarded([this] { view_.deleteLocalWorkbook(); });
    if (requestQuit_) requestQuit_();
}

void Controller::prepare() {
    Q_ASSERT(onWindowThread());
    runOnWorker<std::exception_ptr>(
        Step::Connecting,
        [parts = parts_, text = site_.connectionText] { return connectJob(*parts, text); },
        &Controller::connected);
}

void Controller::connected(std::exception_ptr failure) {
    setStep(Step::None);
    if (!goesOn()) return;
    if (const char* text = connectOutcome(failure, site_.connectionText)) {
        tell(text);
        view_.enableUpdate(false);
        goesOn();
        return;
    }
    startDownload();
}

void Controller::startDownload() {
    control_ = std::make_shared<RunControl>();
    watch_.start(control_, nullptr, unbounded, nullptr, [this] { abandonStep(); });
    runOnWorker<DownloadResult>(
        Step::Downloading,
        [site = site_, control = control_] { return downloadJob(site, control->stop); },
        &Controller::downloaded);
}

void Controller::downloaded(DownloadResult result) {
    watch_.stop();
    setStep(Step::None);
    if (!goesOn()) return;  // the user closed the window: no message for the step stopped
    if (const char* text = downloadOutcome(result)) {
        tell(text);
        view_.closeWindow();
        view_.enableUpdate(false);
        return;
    }
    downloaded_ = std::make_shared<const files::FileRecord>(std::move(result.written));
    view_.enableUpdate(true);
    view_.focusUpdate(WindowView::Focus::Ready);
}

void Controller::press() {
    Q_ASSERT(onWindowThread());
    if (life_.busy() || end() != End::None) return;
    control_ = std::make_shared<RunControl>();
    view_.startProgress();
    const std::shared_ptr<db::Connection> connection(parts_, &parts_->connection);
    watch_.start(
        control_, connection, site_.commandTimeout + RunWatch::grace,
        [this](int rowsDone, int rowsToWrite) { view_.showProgress(rowsDone, rowsToWrite); },
        [this] { abandonStep(); });
    runOnWorker<UpdateResult>(
        Step::Updating,
        [parts = parts_, control = control_, site = site_, downloaded = downloaded_,
         reconnect = reconnect_] {
            return updateJob(*parts, *control, site, downloaded.get(), reconnect);
        },
        &Controller::updateEnded);
}

void Controller::updateEnded(UpdateResult result) {
    watch_.stop();
    setStep(Step::None);
    reconnect_ = result.reconnectFailure != nullptr || result.report.connectionLost;
    tell(runOutcome(result, site_.connectionText));  // when the program ends now, its line alone
    if (!goesOn()) return;
    view_.enableUpdate(true);
    view_.focusUpdate(WindowView::Focus::RunEnded);
}

// The step did not return even after its cancel: the worker is left to it. An abandoned run is
// given up, so that when its driver returns it commits nothing more; its connection closes when
// the job ends and is never used again: a fresh set takes its place.
void Controller::abandonStep() {
    const Step step = life_.step();
    const int rowsDone = control_->rowsDone;
    control_->stop = true;
    control_->givenUp = true;
    worker_->abandon();
    newWorker();
    if (step != Step::Updating) {
        setStep(Step::None);
        goesOn();
        return;
    }
    UpdateResult result;
    result.report.outcome = update::UpdateOutcome::StoppedPartWay;
    result.report.cause = "no answer from the database after " + std::to_string(rowsDone) +
                          " rows written, nor after a cancel; the run is stopped and its "
                          "connection closed";
    result.report.connectionLost = true;
    updateEnded(std::move(result));
}

void Controller::closeBox() {
    Q_ASSERT(onWindowThread());
    switch (life_.closeBox()) {
        case Lifecycle::Action::Nothing:
            showState();
            break;
        case Lifecycle::Action::Finish:
            finish();
            break;
        case Lifecycle::Action::StopStep:
            control_->stop = true;
            showState();
            watch_.hurry(closePatience, RunWatch::grace);
            break;
    }
}

void Controller::endNow() {
    Q_ASSERT(onWindowThread());
    control_->stop = true;
    const Lifecycle::Action action = life_.endNow();
    showState();
    view_.closeMessages();
    if (action == Lifecycle::Action::Finish) {
        finish();
    } else {
        watch_.hurry(endPatience, endGrace);
    }
}

}  // namespace app
