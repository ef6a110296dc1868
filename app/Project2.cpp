// The program entry: the application object, its title, the main window and the message loop.
#include "app/Application.h"
#include "app/Program.h"

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    prepareApplication(application);
    return runMainWindow(fixedSiteValues());
}
