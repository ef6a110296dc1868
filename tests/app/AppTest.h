// What the window tests share: a recorder of the window's messages and quit requests, database
// connection texts and a hook on the next modal box. The application object comes from linking
// app_test_environment.
#pragma once

#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/MainWindow.h"

namespace app_test {

// Everything the window asked of the program, in order: "message <text>" and "quit".
struct Recorder {
    std::vector<std::string> events;
    std::function<void()> onMessage;  // runs inside each message, while it is "open"
    std::function<void()> onQuit;

    app::WindowServices services();
};

// A connection text for a database that cannot be reached: nothing listens on the port.
std::string unreachableDatabase();
// A window's site whose database cannot be reached, with its local workbook in `folder`.
app::SiteValues unreachableSite(const std::filesystem::path& folder);
// A connection text for an SQLite database in `folder`, made empty now.
std::string sqliteDatabase(const std::filesystem::path& folder);

// Turns the event loop until the window's worker has ended the step or run in hand and the
// window has shown its outcome; false if that takes longer than `limit`.
bool waitForWorker(const app::MainWindow& form,
                   std::chrono::milliseconds limit = std::chrono::minutes(2));

// Runs `inspect` on the modal box as soon as it is open (from the event loop of its exec()).
void whenModalOpens(std::function<void(QWidget* box)> inspect);

}  // namespace app_test
