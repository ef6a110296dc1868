#include "tests/app/AppTest.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QTimer>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "app/Application.h"

namespace app_test {

namespace {

// The tests run inside the program's own application object, on Qt's offscreen platform.
class ApplicationEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        application_ = std::make_unique<TApplication>(argc_, argv_);
        prepareApplication(*application_);
    }
    void TearDown() override { application_.reset(); }

  private:
    int argc_ = 1;
    char name_[16] = "app-test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<TApplication> application_;
};

[[maybe_unused]] const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace

TemporaryFolder::TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "app-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

FormServices Recorder::services() {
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

std::string sqliteDatabase(const std::filesystem::path& folder) {
    return "Driver=SQLite3;Database=" + (folder / "pharmacy.db").string() + ";";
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
