#include "app/Program.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "app/EndRequests.h"
#include "app/MessageBox.h"
#include "app/SingleInstance.h"
#include "app/Unit1.h"
#include "platform/net/Download.h"

int runMainWindow(SiteValues site) {
    SingleInstance instance(site.localWorkbook);
    if (!instance.claim()) return 0;  // the running copy comes to the front instead
    // exit() rather than quit(): quit() would first ask every window to close again.
    FormServices services{showMessageBox, [] {
                              QMetaObject::invokeMethod(
                                  qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
                          }};
    net::removeStaleTemporaryFiles(site.localWorkbook);  // left by a run killed mid-download
    TForm1 Form1(std::move(site), std::move(services));
    instance.onAnotherStart([&Form1] { bringToFront(Form1); });
    onEndRequest(*qApp, [&Form1] { Form1.endProgram(); });
    Form1.show();
    return QCoreApplication::exec();
}
