// The main window: the two banners, the update button, the hidden price table, the database
// connection and the one query, wired to the show, close and click handlers, which forward to
// the controller beside it. The slow work runs on a worker thread; the window's thread only
// shows and takes input.
#pragma once

#include <QString>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/Controller.h"
#include "app/SiteValues.h"
#include "app/SkinnedButton.h"
#include "platform/db/Database.h"
#include "sheet/PriceTable.h"
#include "update/PriceUpdate.h"

class QLabel;
class QProgressBar;
class QScrollArea;

namespace app {

// What the window asks of the program around it.
struct WindowServices {
    std::function<void(const QString&)> showMessage;  // modal; returns when dismissed
    std::function<void()> requestQuit;                // ends the program when the loop next runs
};

class MainWindow : public QWidget {
    Q_OBJECT
  public:
    MainWindow(SiteValues site, WindowServices services, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The table, the connection and the query belong to the worker's jobs as much as to the
    // window: a job left running past its window keeps them alive.
    std::shared_ptr<sheet::PriceTable> priceTable;
    QLabel* titleBanner;
    std::shared_ptr<db::Connection> connection;
    std::shared_ptr<db::Query> query;
    QLabel* contactBanner;
    SkinnedButton* updateButton;
    QProgressBar* updateProgress;  // rows written of rows to write, shown only during a run
    QLabel* closingNote;           // in the bar's place: the window closes when the run ends

    // Opens the connection and fetches the workbook on the worker; the button is enabled only
    // when both succeed. Returns at once; the outcome follows as the worker reports.
    void onShown();
    // Deletes the local workbook (a file or a link, never a folder), whether or not it exists.
    void deleteLocalWorkbook();
    // Starts one update run on the worker; its outcome is shown when it ends.
    void onUpdateClicked();

    // Ends the program promptly, as for SIGTERM or the end of the session: a run stops after the
    // batch being sent, no message is waited for, the close-time clean-up runs.
    void endProgram();

    // Whether the worker is busy with a preparation step or a run.
    bool isBusy() const noexcept;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    QWidget* buildClientArea();

    std::filesystem::path localWorkbook_;
    QScrollArea* scroller_;
    bool shown_ = false;
    std::unique_ptr<Controller> controller_;  // last: it goes before the widgets it drives
};

}  // namespace app
