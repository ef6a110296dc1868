// The main window's driving of the worker: its jobs, their outcomes, the busy state, the end.
#include <QApplication>
#include <QProgressBar>
#include <QTimer>
#include <atomic>
#include <chrono>

#include "app/Diagnostics.h"
#include "app/MessageBox.h"
#include "app/Texts.h"
#include "app/Unit1.h"
#include "app/Worker.h"
#include "platform/net/Download.h"
#include "sheet/ValueText.h"
#include "update/PriceUpdate.h"

namespace {

// How long an end from outside waits for the step in hand before it leaves it.
constexpr auto endWait = std::chrono::seconds(3);

}  // namespace

// What the worker's jobs work on, in one block that the window's fields point into.
struct WorkerParts {
    PriceTable table{30, 1500};
    db::Connection connection;
    db::Query query{connection};
};

// A fresh connection, query and table on a fresh worker: at start, and after a worker was left
// to a statement that never returned.
void TForm1::newWorker() {
    parts_ = std::make_shared<WorkerParts>();
    parts_->connection.commandTimeout = site_.commandTimeout;
    parts_->query.commandTimeout = site_.commandTimeout;
    StringGrid1 = std::shared_ptr<PriceTable>(parts_, &parts_->table);
    ADOConnection1 = std::shared_ptr<db::Connection>(parts_, &parts_->connection);
    qgeneral = std::shared_ptr<db::Query>(parts_, &parts_->query);
    worker_ = std::make_unique<Worker>(this);
}

template <class Result>
void TForm1::runOnWorker(Busy step, std::function<Result()> job, void (TForm1::*then)(Result)) {
    setBusy(step);
    // `this` is used only by the report, which runs on the window's thread while it lives.
    worker_->post([job = std::move(job), then, this](const Reporter& report) {
        Result result = job();
        report([this, then, result = std::move(result)]() mutable {
            runGuarded([&] { (this->*then)(std::move(result)); });
        });
    });
}

// While the worker is busy the window shows a wait cursor and the button cannot be pressed.
void TForm1::setBusy(Busy step) {
    busy_ = step;
    if (step == Busy::None) {
        unsetCursor();
    } else {
        setCursor(Qt::WaitCursor);
        UploadBut->setEnabled(false);
    }
    UpdateProgress->setVisible(step == Busy::Updating);
}

// Shows a message unless the program is ending; false when the handler must not go on.
bool TForm1::tell(const char* text) {
    if (!ending_) services_.showMessage(QString::fromUtf8(text));
    return !ending_;
}

// The close-time clean-up, then the end of the program when the loop next runs; once.
void TForm1::finish() {
    if (finished_) return;
    finished_ = true;
    runGuarded([this] { FormClose(); });
    if (services_.requestQuit) services_.requestQuit();
}

void TForm1::FormShow() {
    runOnWorker<std::exception_ptr>(
        Busy::Connecting,
        [parts = parts_, text = site_.connectionText]() -> std::exception_ptr {
            try {
                parts->connection.open(text);
                return nullptr;
            } catch (...) {
                return std::current_exception();
            }
        },
        &TForm1::connected);
}

void TForm1::connected(std::exception_ptr failure) {
    setBusy(Busy::None);
    if (endAsked()) return finish();
    if (failure) {
        diagnostics::connectFailed(site_.connectionText, failure);
        tell(texts::connectionProblem);
        UploadBut->setEnabled(false);
        if (ending_) finish();
        return;
    }
    net::DownloadOptions options{site_.caBundle};
    runOnWorker<DownloadResult>(
        Busy::Downloading,
        [url = site_.workbookUrl, path = site_.localWorkbook, options,
         control = control_]() mutable {
            options.stop = &control->stop;
            try {
                DownloadResult result;
                result.status = net::downloadToFile(url, path, options, result.failureText);
                return result;
            } catch (...) {
                return DownloadResult{-1, std::current_exception()};
            }
        },
        &TForm1::downloaded);
}

void TForm1::downloaded(DownloadResult result) {
    setBusy(Busy::None);
    if (endAsked()) return finish();
    if (result.failure) {
        diagnostics::downloadFailed(result.failure);
        // The button keeps the state it had before the download: enabled, as it was made.
        if (!tell(texts::downloadProblem)) return finish();
        UploadBut->setEnabled(true);
    } else if (result.status != 0) {
        diagnostics::downloadFailed(result.status, result.failureText);
        tell(texts::downloadProblem);
        close();
        UploadBut->setEnabled(false);
        return;
    } else {
        UploadBut->setEnabled(true);
    }
    UploadBut->setFocus(Qt::ActiveWindowFocusReason);
}

void TForm1::TeButton1Click() {
    if (busy_ != Busy::None) return;
    control_ = std::make_shared<RunControl>();
    UpdateProgress->setRange(0, 0);  // busy until the rows to write are known
    watch_->start(
        control_, ADOConnection1, site_.commandTimeout,
        [this](int rowsDone, int rowsToWrite) { showProgress(rowsDone, rowsToWrite); },
        [this] { giveUpRun(); });
    runOnWorker<UpdateResult>(
        Busy::Updating,
        [parts = parts_, control = control_, path = site_.localWorkbook,
         reopen = reconnect_ ? site_.connectionText : std::string()] {
            return updateJob(*parts, *control, path, reopen);
        },
        &TForm1::updateEnded);
}

// On the worker: opens the connection again first when it was lost (`reopen`), then runs.
TForm1::UpdateResult TForm1::updateJob(WorkerParts& parts, RunControl& control,
                                       const std::filesystem::path& workbook,
                                       const std::string& reopen) {
    UpdateResult result;
    if (!reopen.empty()) {
        try {
            parts.connection.open(reopen);
        } catch (...) {
            result.reconnectFailure = std::current_exception();
            return result;
        }
    }
    const UpdateHooks hooks{
        .progress = [&control](int done, int toWrite) { control.rowEnded(done, toWrite); },
        .stopRequested = &control.stop};
    result.report =
        runPriceUpdate(parts.table, parts.query, workbook, userTextConventions(), hooks);
    return result;
}

void TForm1::showProgress(int rowsDone, int rowsToWrite) {
    if (busy_ != Busy::Updating) return;
    UpdateProgress->setRange(0, rowsToWrite);
    UpdateProgress->setValue(rowsDone);
}

// The one place that decides what the user is told of a run, and what support reads of it.
void TForm1::tellOutcome(const UpdateResult& result) {
    const UpdateReport& report = result.report;
    if (result.reconnectFailure) {
        diagnostics::connectFailed(site_.connectionText, result.reconnectFailure);
        tell(texts::stoppedPartWay);
        return;
    }
    switch (report.outcome) {
        case UpdateOutcome::Completed:
            tell(texts::updateCompleted);
            break;
        case UpdateOutcome::LoadFailed:
            diagnostics::loadFailed(report.cause);
            tell(texts::loadFailed);
            break;
        case UpdateOutcome::StoppedPartWay:
        case UpdateOutcome::Interrupted:
            diagnostics::updateStopped(report.sheetRow, report.materialNumber, report.sqlState,
                                       report.cause);
            tell(texts::stoppedPartWay);
            break;
    }
}

void TForm1::updateEnded(UpdateResult result) {
    watch_->stop();
    setBusy(Busy::None);
    reconnect_ = result.reconnectFailure != nullptr || result.report.connectionLost;
    tellOutcome(result);  // when the program is ending, its diagnostic line alone
    // A close during the run takes effect once its outcome has been seen.
    if (endAsked()) return finish();
    UploadBut->setEnabled(true);
    UploadBut->setFocus(Qt::OtherFocusReason);
}

// The driver did not return from a statement even after its cancel: the worker is left to it
// with its connection, and a fresh pair takes their place for the next run.
void TForm1::giveUpRun() {
    const int rowsDone = control_->rowsDone;
    worker_->abandon();
    newWorker();
    UpdateResult result;
    result.report.outcome = UpdateOutcome::StoppedPartWay;
    result.report.cause = "no answer from the database after " + std::to_string(rowsDone) +
                          " rows written, within the command time-out and " +
                          std::to_string(RunWatch::grace.count()) +
                          " s, nor after a cancel; the connection is left";
    result.report.connectionLost = true;
    updateEnded(std::move(result));
}

void TForm1::endProgram() {
    ending_ = true;
    control_->stop = true;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isModal() && window->isVisible()) window->close();
    }
    switch (busy_) {
        case Busy::None:
            finish();
            break;
        case Busy::Connecting:
            worker_->abandon();
            finish();
            break;
        case Busy::Downloading:
        case Busy::Updating:
            // The step stops within a moment; a statement that hangs is cancelled, and one that
            // still hangs in the driver is left to itself.
            QTimer::singleShot(endWait / 2, this, [this] {
                if (!finished_) cancelStatement(ADOConnection1);
            });
            QTimer::singleShot(endWait, this, [this] {
                if (finished_) return;
                worker_->abandon();
                finish();
            });
            break;
    }
}
