// What assistive technology (AT-SPI on Linux, UI Automation on Windows) is told about the
// program's own widgets, through Qt's accessibility interfaces.
#pragma once

namespace app {

// Installs the interfaces: the main window is a window named by its caption; a message box is an
// alert named by its caption whose description is its message; the message itself is static text.
// Call once, after the application object is made and before any window is shown.
void installAccessibleInterfaces();

}  // namespace app
