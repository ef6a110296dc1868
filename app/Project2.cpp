// The program entry: the application object, its title, the main window and the message loop.
#include <QCoreApplication>
#include <QMetaObject>

#include "app/Application.h"
#include "app/MessageBox.h"
#include "app/Unit1.h"
#include "platform/net/Download.h"

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    prepareApplication(application);

    // exit() rather than quit(): quit() would first ask every window to close again.
    FormServices services{showMessageBox, [] {
                              QMetaObject::invokeMethod(
                                  qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
                          }};
    SiteValues site = fixedSiteValues();
    net::removeStaleTemporaryFiles(site.localWorkbook);  // left by a run killed mid-download
    TForm1 Form1(std::move(site), std::move(services));
    Form1.show();
    return application.exec();
}
