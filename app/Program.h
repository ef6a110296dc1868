// The program around the main window, apart from the entry so that tests run it with their own
// site values.
#pragma once

#include "app/SiteValues.h"

namespace app {

// Claims the single copy (0 at once when another copy of the user's runs; 1 after its message when
// the start cannot go on), clears what a killed run left beside the workbook path, makes and shows
// the main window with the real message box, ends promptly when asked from outside (SIGTERM,
// SIGINT, SIGHUP, the end of the session), and runs the message loop. Returns the exit status.
// Needs the application object.
int runMainWindow(SiteValues site);

}  // namespace app
