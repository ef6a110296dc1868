#include "tests/app/AppTest.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "tests/support/Files.h"

namespace app_test {

app::WindowServices Recorder::services() {
    return {[this](const QString& text) {
                events.push_back("message " + text.toStdString());
                if (onMessage) onMessage();
            },
            [this] {
                events.push_back("quit");
                if (onQuit) onQuit();
            }};
}

std::string unreachableDatabase() {
    return "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=1;Database=pharmacy;"
           "Uid=nobody;Pwd=none;";
}

app::SiteValues unreachableSite(const std::filesystem::path& folder) {
    return {unreachableDatabase(), "https://127.0.0.1:1/none", folder / "R14Izi.xlsx", ""};
}

std::string sqliteDatabase(const std::filesystem::path& folder) {
    // An empty file is an empty database; a missing one fails to open.
    test_support::writeFile(folder / "pharmacy.db", "");
    return "Driver=SQLite3;Database=" + (folder / "pharmacy.db").string() + ";";
}

bool waitForWorker(const app::MainWindow& form, std::chrono::milliseconds limit) {
    return QTest::qWaitFor([&] { return !form.isBusy(); }, static_cast<int>(limit.count()));
}

void whenModalOpens(std::function<void(QWidget* box)> inspect) {
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, inspect = std::move(inspect)] {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr || !box->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        inspect(box);
    });
    poll->start();
}

}  // namespace app_test
