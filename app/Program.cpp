#include "app/Program.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "app/EndRequests.h"
#include "app/MessageBox.h"
#include "app/Unit1.h"
#include "platform/net/Download.h"

int runMainWindow(SiteValues site) {
    // exit() rather than quit(): quit() would first ask every window to close again.
    FormServices services{showMessageBox, [] {
                              QMetaObject::invokeMethod(
                                  qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
                          }};
    net::removeStaleTemporaryFiles(site.localWorkbook);  // left by a run killed mid-download
    TForm1 Form1(std::move(site), std::move(services));
    onEndRequest(*qApp, [&Form1] { Form1.endProgram(); });
    Form1.show();
    return QCoreApplication::exec();
}
