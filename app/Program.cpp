#include "app/Program.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "app/EndRequests.h"
#include "app/LocalWorkbook.h"
#include "app/MessageBox.h"
#include "app/SingleInstance.h"
#include "app/Unit1.h"

int runMainWindow(SiteValues site) {
    LocalWorkbook workbook(site.localWorkbook);
    if (!workbook.claim()) return 0;  // the running copy comes to the front instead
    // exit() rather than quit(): quit() would first ask every window to close again.
    FormServices services{showMessageBox, [] {
                              QMetaObject::invokeMethod(
                                  qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
                          }};
    TForm1 Form1(std::move(site), std::move(services));
    workbook.onAnotherStart([&Form1] { bringToFront(Form1); });
    onEndRequest(*qApp, [&Form1] { Form1.endProgram(); });
    Form1.show();
    return QCoreApplication::exec();
}
