#include "app/Controller.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QThread>

#include "app/FailureLines.h"
#include "app/MainWindow.h"
#include "app/MessageBox.h"
#include "app/Texts.h"
#include "app/Worker.h"
#include "platform/net/Download.h"
#include "sheet/ValueText.h"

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

// What the worker's jobs work on, in one block that the window's fields point into.
struct WorkerParts {
    sheet::PriceTable table{30, 1500};
    db::Connection connection;
    db::Query query{connection};
};

struct Controller::DownloadResult {
    int status = 0;
    std::exception_ptr failure;  // the step raised an error instead of returning a status
    std::string failureText;     // libcurl's own words for a failed transfer
    files::FileRecord written;   // what was downloaded, when the status is 0
};

struct Controller::UpdateResult {
    update::UpdateReport report;
    std::exception_ptr reconnectFailure;  // opening the lost connection again failed
};

namespace {

// On the worker: opens the connection again first when it was lost, or when the database file
// it was opened on is no longer the one at its path (a restore from a backup), then runs,
// journaled in the user's journal.
update::UpdateReport runOn(WorkerParts& parts, RunControl& control,
                           const std::filesystem::path& workbook,
                           const files::FileRecord* downloaded, const std::string& connectionText,
                           const std::string& workbookUrl, bool reconnect,
                           std::exception_ptr& reconnectFailure) {
    if (reconnect || parts.connection.databaseReplaced()) {
        try {
            parts.connection.open(connectionText);
        } catch (...) {
            reconnectFailure = std::current_exception();
            return {};
        }
    }
    const update::JournalTarget journal{.workbookAddress = workbookUrl,
                                        .connectionText = connectionText};
    const update::UpdateHooks hooks{
        .progress = [&control](int done, int toWrite) { control.rowEnded(done, toWrite); },
        .stopRequested = &control.stop,
        .givenUp = &control.givenUp,
        .journal = &journal,
        .downloaded = downloaded};
    if (downloaded == nullptr)
        return {.outcome = update::UpdateOutcome::LoadFailed,
                .cause = "no workbook was downloaded, so " + workbook.string() + " is not read"};
    return update::runPriceUpdate(parts.table, parts.query, workbook, sheet::userTextConventions(),
                                  hooks);
}

}  // namespace

// The controller, its watch and the worker's reports all live on the window's thread.
bool Controller::onWindowThread() const {
    return QThread::currentThread() == thread();
}

Controller::Controller(MainWindow& form, SiteValues site, const WindowServices& services)
    : form_(form),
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
    form_.priceTable = std::shared_ptr<sheet::PriceTable>(parts_, &parts_->table);
    form_.connection = std::shared_ptr<db::Connection>(parts_, &parts_->connection);
    form_.query = std::shared_ptr<db::Query>(parts_, &parts_->query);
    worker_ = std::make_unique<Worker>(this);
}

template <class Result>
void Controller::runOnWorker(Step step, std::function<Result()> job,
                             void (Controller::*then)(Result)) {
    setStep(step);
    // `this` is used only by the report, which runs on the window's thread while it lives.
    worker_->post([job = std::move(job), then, this](const Reporter& report) {
        Result result = job();
        report([this, then, result = std::move(result)]() mutable {
            runGuarded([&] { (this->*then)(std::move(result)); });
        });
    });
}

void Controller::setStep(Step step) {
    step_ = step;
    if (step != Step::None) form_.updateButton->setEnabled(false);
    showState();
}

// The one function that changes the end; it only moves forward.
void Controller::setEnd(End end) {
    if (end <= end_) return;
    end_ = end;
    showState();
}

// While the worker is busy: a wait cursor, and during a run the bar, or the line that says the
// window will close when the run ends.
void Controller::showState() {
    if (step_ == Step::None) {
        form_.unsetCursor();
    } else {
        form_.setCursor(Qt::WaitCursor);
    }
    const bool running = step_ == Step::Updating;
    const bool closing = running && end_ == End::AfterStep;
    form_.updateProgress->setVisible(running && !closing);
    form_.closingNote->setVisible(closing);
}

// The one place that acts on an asked end, after each step and each message: true when the
// window goes on as it is.
bool Controller::goesOn() {
    switch (end_) {
        case End::None:
            return true;
        case End::AfterStep:
        case End::Now:
            finish();
            return false;
        case End::Done:
            return false;
    }
    return false;
}

// Shows a message, unless the program is ending without waiting for one.
void Controller::tell(const char* text) {
    if (end_ == End::Now || end_ == End::Done) return;
    ++messagesOpen_;
    showMessage_(QString::fromUtf8(text));
    --messagesOpen_;
}

// The close-time clean-up, then the end of the program when the loop next runs; once. Whatever
// could still call back is stopped first: the watch, and a step still in hand, which is left.
void Controller::finish() {
    Q_ASSERT(onWindowThread());
    if (end_ == End::Done) return;
    setEnd(End::Done);
    watch_.stop();
    control_->stop = true;
    if (step_ != Step::None) {
        control_->givenUp = true;
        worker_->abandon();
        setStep(Step::None);
    }
    runGuarded([this] { form_.deleteLocalWorkbook(); });
    if (requestQuit_) requestQuit_();
}

void Controller::prepare() {
    Q_ASSERT(onWindowThread());
    runOnWorker<std::exception_ptr>(
        Step::Connecting,
        [parts = parts_, text = site_.connectionText]() -> std::exception_ptr {
            try {
                parts->connection.open(text);
                return nullptr;
            } catch (...) {
                return std::current_exception();
            }
        },
        &Controller::connected);
}

void Controller::connected(std::exception_ptr failure) {
    setStep(Step::None);
    if (!goesOn()) return;
    if (failure) {
        failure_lines::connectFailed(site_.connectionText, failure);
        tell(texts::connectionProblem);
        form_.updateButton->setEnabled(false);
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
        [url = site_.workbookUrl, path = site_.localWorkbook,
         options = net::DownloadOptions{site_.caBundle}, control = control_]() mutable {
            options.stop = &control->stop;
            try {
                DownloadResult result;
                result.status =
                    net::downloadToFile(url, path, options, result.failureText, &result.written);
                return result;
            } catch (...) {
                return DownloadResult{-1, std::current_exception()};
            }
        },
        &Controller::downloaded);
}

void Controller::downloaded(DownloadResult result) {
    watch_.stop();
    setStep(Step::None);
    if (!goesOn()) return;  // the user closed the window: no message for the step stopped
    if (result.failure) {
        failure_lines::downloadFailed(result.failure);
        tell(texts::downloadProblem);
        if (!goesOn()) return;
        // The button keeps the state it had before the download: enabled, as it was made.
        form_.updateButton->setEnabled(true);
    } else if (result.status != 0) {
        failure_lines::downloadFailed(result.status, result.failureText);
        tell(texts::downloadProblem);
        form_.close();  // ends the program through the close event
        form_.updateButton->setEnabled(false);
        return;
    } else {
        downloaded_ = std::make_shared<const files::FileRecord>(std::move(result.written));
        form_.updateButton->setEnabled(true);
    }
    form_.updateButton->setFocus(Qt::ActiveWindowFocusReason);
}

void Controller::press() {
    Q_ASSERT(onWindowThread());
    if (step_ != Step::None || end_ != End::None) return;
    control_ = std::make_shared<RunControl>();
    form_.updateProgress->setRange(0, 0);  // busy until the rows to write are known
    watch_.start(
        control_, form_.connection, site_.commandTimeout + RunWatch::grace,
        [this](int rowsDone, int rowsToWrite) {
            form_.updateProgress->setRange(0, rowsToWrite);
            form_.updateProgress->setValue(rowsDone);
        },
        [this] { abandonStep(); });
    runOnWorker<UpdateResult>(
        Step::Updating,
        [parts = parts_, control = control_, path = site_.localWorkbook, downloaded = downloaded_,
         text = site_.connectionText, url = site_.workbookUrl, reconnect = reconnect_] {
            UpdateResult result;
            result.report = runOn(*parts, *control, path, downloaded.get(), text, url, reconnect,
                                  result.reconnectFailure);
            return result;
        },
        &Controller::updateEnded);
}

// The one place that decides what the user is told of a run, and what support reads of it.
void Controller::tellOutcome(const UpdateResult& result) {
    const update::UpdateReport& report = result.report;
    if (result.reconnectFailure) {
        failure_lines::connectFailed(site_.connectionText, result.reconnectFailure);
        tell(texts::connectionProblem);
        return;
    }
    switch (report.outcome) {
        case update::UpdateOutcome::Completed:
            tell(texts::updateCompleted);
            break;
        case update::UpdateOutcome::LoadFailed:
            failure_lines::loadFailed(report.cause);
            tell(texts::loadFailed);
            break;
        case update::UpdateOutcome::StoppedPartWay:
        case update::UpdateOutcome::Interrupted:
            failure_lines::updateStopped(report.sheetRow, report.materialNumber, report.sqlState,
                                         report.cause);
            tell(texts::stoppedPartWay);
            break;
    }
}

void Controller::updateEnded(UpdateResult result) {
    watch_.stop();
    setStep(Step::None);
    reconnect_ = result.reconnectFailure != nullptr || result.report.connectionLost;
    tellOutcome(result);  // when the program ends now, its diagnostic line alone
    if (!goesOn()) return;
    form_.updateButton->setEnabled(true);
    form_.updateButton->setFocus(Qt::OtherFocusReason);
}

// The step did not return even after its cancel: the worker is left to it. An abandoned run is
// given up, so that when its driver returns it commits nothing more; its connection closes when
// the job ends and is never used again: a fresh set takes its place.
void Controller::abandonStep() {
    const Step step = step_;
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
    switch (step_) {
        case Step::None:
            if (messagesOpen_ > 0) return setEnd(End::AfterStep);  // once it is dismissed
            finish();
            break;
        case Step::Connecting:
            finish();  // nothing to leave behind: no file is written yet
            break;
        case Step::Downloading:
        case Step::Updating:
            control_->stop = true;
            setEnd(End::AfterStep);
            watch_.hurry(closePatience, RunWatch::grace);
            break;
    }
}

void Controller::endNow() {
    Q_ASSERT(onWindowThread());
    control_->stop = true;
    setEnd(End::Now);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isModal() && window->isVisible()) window->close();
    }
    switch (step_) {
        case Step::None:
        case Step::Connecting:
            finish();
            break;
        case Step::Downloading:
        case Step::Updating:
            watch_.hurry(endPatience, endGrace);
            break;
    }
}

}  // namespace app
