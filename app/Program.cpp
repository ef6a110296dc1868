#include "app/Program.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "app/EndRequests.h"
#include "app/LocalWorkbook.h"
#include "app/MainWindow.h"
#include "app/MessageBox.h"
#include "app/SingleInstance.h"

int runMainWindow(SiteValues site) {
    LocalWorkbook workbook(site.localWorkbook);
    if (!workbook.claim()) return 0;  // the running copy comes to the front instead
    // exit() rather than quit(): quit() would first ask every window to close again.
    WindowServices services{showMessageBox, [] {
                                QMetaObject::invokeMethod(
                                    qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
                            }};
    MainWindow window(std::move(site), std::move(services));
    workbook.onAnotherStart([&window] { bringToFront(window); });
    onEndRequest(*qApp, [&window] { window.endProgram(); });
    window.show();
    return QCoreApplication::exec();
}
