// The main window: the two banners, the update button, the progress bar and the line shown in
// its place while the window waits for a run to end. Its show, close and click handlers forward
// to the controller beside it, which shows what it decides through the window's view. The slow
// work runs on a worker thread; the window's thread only shows and takes input.
#pragma once

#include <QWidget>
#include <filesystem>
#include <memory>

#include "app/Controller.h"
#include "app/SiteValues.h"
#include "app/SkinnedButton.h"
#include "app/WindowView.h"

class QLabel;
class QProgressBar;
class QScrollArea;

namespace app {

struct WorkerParts;

class MainWindow : public QWidget, private WindowView {
    Q_OBJECT
  public:
    MainWindow(SiteValues site, WindowServices services, QWidget* parent = nullptr);
    ~MainWindow() override;

    QLabel* titleBanner;    // the program's name and version
    QLabel* contactBanner;  // the vendor's name and telephone number
    SkinnedButton* updateButton;
    QProgressBar* updateProgress;  // rows written of rows to write, shown only during a run
    QLabel* closingNote;           // in the bar's place: the window closes when the run ends

    // Ends the program promptly, as for SIGTERM or the end of the session: a run stops after the
    // batch being sent, no message is waited for, the close-time clean-up runs.
    void endProgram();

    // Whether the worker is busy with a preparation step or a run.
    bool isBusy() const noexcept;
    // The price table, connection and query the worker's jobs use now.
    const WorkerParts& workerParts() const noexcept;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    QWidget* buildClientArea();

    // Opens the connection and fetches the workbook on the worker; the button is enabled only
    // when both succeed. Returns at once; the outcome follows as the worker reports.
    void onShown();
    // Starts one update run on the worker; its outcome is shown when it ends.
    void onUpdateClicked();

    void enableUpdate(bool enabled) override;
    void focusUpdate(Focus why) override;
    void showState(bool busy, bool progress, bool closing) override;
    void showProgress(int rowsDone, int rowsToWrite) override;
    void startProgress() override;
    void closeWindow() override;
    void closeMessages() override;
    void deleteLocalWorkbook() override;

    std::filesystem::path localWorkbook_;
    QScrollArea* scroller_;
    bool shown_ = false;
    std::unique_ptr<Controller> controller_;  // last: it goes before the widgets it drives
};

}  // namespace app
