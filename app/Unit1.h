// The main window: the two banners, the update button, the hidden price table, the database
// connection and the one query, wired to the show, close and click handlers. The slow work runs
// on a worker thread; the window's thread only shows and takes input.
#pragma once

#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>

#include "app/RunWatch.h"
#include "app/SiteValues.h"
#include "app/TTeButton.h"
#include "platform/db/Database.h"
#include "sheet/PriceTable.h"
#include "update/PriceUpdate.h"

class QLabel;
class QProgressBar;
class QScrollArea;
class Worker;
struct WorkerParts;

// What the window asks of the program around it.
struct FormServices {
    std::function<void(const QString&)> showMessage;  // modal; returns when dismissed
    std::function<void()> requestQuit;                // ends the program when the loop next runs
};

class TForm1 : public QWidget {
    Q_OBJECT
  public:
    TForm1(SiteValues site, FormServices services, QWidget* parent = nullptr);
    ~TForm1() override;

    // The table, the connection and the query belong to the worker's jobs as much as to the
    // window: a job left running past its window keeps them alive.
    std::shared_ptr<PriceTable> StringGrid1;
    QLabel* Image2;
    std::shared_ptr<db::Connection> ADOConnection1;
    std::shared_ptr<db::Query> qgeneral;
    QLabel* Image1;
    TTeButton* UploadBut;
    QProgressBar* UpdateProgress;  // rows written of rows to write, shown only during a run

    // Opens the connection and fetches the workbook on the worker; the button is enabled only
    // when both succeed. Returns at once; the outcome follows as the worker reports.
    void FormShow();
    // Deletes the local workbook (a file or a link, never a folder), whether or not it exists.
    void FormClose();
    // Starts one update run on the worker; its outcome is shown when it ends.
    void TeButton1Click();

    // Ends the program promptly, as for SIGTERM or the end of the session: a run stops after the
    // row being sent, no message is waited for, the close-time clean-up runs.
    void endProgram();

    // Whether the worker is busy with a preparation step or a run.
    bool isBusy() const noexcept { return busy_ != Busy::None; }

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    enum class Busy { None, Connecting, Downloading, Updating };
    struct DownloadResult {
        int status = 0;
        std::exception_ptr failure;  // the step raised an error instead of returning a status
        std::string failureText;     // libcurl's own words for a failed transfer
    };
    struct UpdateResult {
        UpdateReport report;
        std::exception_ptr reconnectFailure;  // opening the lost connection again failed
    };

    QWidget* buildClientArea();
    void newWorker();
    // Runs `job` on the worker, then `then` with its result on the window's thread.
    template <class Result>
    void runOnWorker(Busy step, std::function<Result()> job, void (TForm1::*then)(Result));
    void setBusy(Busy step);
    bool tell(const char* text);
    // Whether the window was closed, or the program told to end, while the worker was busy.
    bool endAsked() const noexcept { return closeRequested_ || ending_; }
    void finish();

    void connected(std::exception_ptr failure);
    void downloaded(DownloadResult result);
    static UpdateResult updateJob(WorkerParts& parts, RunControl& control,
                                  const std::filesystem::path& workbook, const std::string& reopen);
    void updateEnded(UpdateResult result);
    void giveUpRun();
    void tellOutcome(const UpdateResult& result);
    void showProgress(int rowsDone, int rowsToWrite);

    SiteValues site_;
    FormServices services_;
    QScrollArea* scroller_;
    std::shared_ptr<WorkerParts> parts_;
    std::unique_ptr<Worker> worker_;
    std::shared_ptr<RunControl> control_;
    RunWatch* watch_;  // progress and the statements' deadline
    Busy busy_ = Busy::None;
    bool shown_ = false;
    bool reconnect_ = false;       // the connection is gone: the next run opens it first
    bool closeRequested_ = false;  // the window was closed while the worker was busy
    bool ending_ = false;          // the program is ending: no message is waited for
    bool finished_ = false;        // the clean-up has run and the end was asked for
};
