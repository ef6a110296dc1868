// The main window: the two banners, the update button, the hidden price table, the database
// connection and the one query, wired to the show, close and click handlers.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

#include "app/SiteValues.h"
#include "app/TTeButton.h"
#include "platform/db/Database.h"
#include "sheet/PriceTable.h"

class QLabel;
class QScrollArea;

// What the window asks of the program around it.
struct FormServices {
    std::function<void(const QString&)> showMessage;  // modal; returns when dismissed
    std::function<void()> requestQuit;                // ends the program when the loop next runs
};

class TForm1 : public QWidget {
    Q_OBJECT
  public:
    TForm1(SiteValues site, FormServices services, QWidget* parent = nullptr);

    PriceTable StringGrid1;
    QLabel* Image2;
    db::Connection ADOConnection1;
    db::Query qgeneral;
    QLabel* Image1;
    TTeButton* UploadBut;

    // Opens the connection and fetches the workbook; the button is enabled only when both succeed.
    void FormShow();
    // Deletes the local workbook (a file or a link, never a folder), whether or not it exists.
    void FormClose();
    // Runs one update run and shows its outcome.
    void TeButton1Click();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    QWidget* buildClientArea();

    SiteValues site_;
    FormServices services_;
    QScrollArea* scroller_;
    bool shown_ = false;
};
