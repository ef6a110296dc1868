// The program entry: the application object, its title, the main window and the message loop.
#include <Version.h>

#include "app/Application.h"
#include "app/Program.h"

int main(int argc, char** argv) {
    // Before the application object, which would need a display.
    if (program_version::answered(argc, argv, "price-updater")) return 0;
    app::Application application(argc, argv);
    app::prepareApplication(application);
    return app::runMainWindow(app::fixedSiteValues());
}
