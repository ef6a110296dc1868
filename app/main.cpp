// The program entry: the application object, its title, the main window and the message loop.
#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/Program.h"

int main(int argc, char** argv) {
    // Before the application object, which would need a display.
    if (const std::optional<int> status = app::answerCommandLine(argc, argv)) return *status;
    app::Application application(argc, argv);
    app::prepareApplication(application);
    return app::runMainWindow(app::fixedSiteValues());
}
