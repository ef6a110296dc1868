// program-under-test CONNECTION URL LOCAL-WORKBOOK CA-BUNDLE COMMAND-TIMEOUT: the real program
// with these site values instead of the compiled-in ones. It presses the update button once, as
// soon as it can be pressed (and, with PROGRAM_UNDER_TEST_PRESS_WHEN set to a path, a file is
// there), and then prints "pressed" on standard output; it prints "message" once a message box
// is open.
#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/Program.h"

namespace {

void pressOnceReady(QTimer& poll) {
    const char* when = std::getenv("PROGRAM_UNDER_TEST_PRESS_WHEN");
    const std::string trigger = when != nullptr ? when : "";
    QObject::connect(&poll, &QTimer::timeout, [&poll, trigger] {
        if (!trigger.empty() && !std::filesystem::exists(trigger)) return;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* form = qobject_cast<app::MainWindow*>(window);
            if (form == nullptr || !form->updateButton->isEnabled()) continue;
            poll.stop();
            form->updateButton->click();
            std::printf("pressed\n");
            std::fflush(stdout);
        }
    });
    poll.start(10);
}

void tellWhenAMessageOpens(QTimer& poll) {
    QObject::connect(&poll, &QTimer::timeout, [&poll] {
        if (QApplication::activeModalWidget() == nullptr) return;
        poll.stop();
        std::printf("message\n");
        std::fflush(stdout);
    });
    poll.start(10);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s CONNECTION URL LOCAL-WORKBOOK CA-BUNDLE TIMEOUT\n",
                     argv[0]);
        return 2;
    }
    app::Application application(argc, argv);
    app::prepareApplication(application);
    QTimer poll;
    pressOnceReady(poll);
    QTimer messagePoll;
    tellWhenAMessageOpens(messagePoll);
    return app::runMainWindow(
        {argv[1], argv[2], argv[3], argv[4], std::chrono::seconds(std::stoi(argv[5]))});
}
