#include "app/Program.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "app/EndRequests.h"
#include "app/LocalWorkbook.h"
#include "app/MainWindow.h"
#include "app/MessageBox.h"
#include "app/SingleInstance.h"
#include "app/Texts.h"

namespace app {

int runMainWindow(SiteValues site) {
    LocalWorkbook workbook(site.localWorkbook);
    switch (workbook.claim()) {
        case SingleInstance::Claim::Run:
            break;
        case SingleInstance::Claim::AnotherCopy:
            return 0;  // the running copy comes to the front instead
        case SingleInstance::Claim::OtherUsers:
            showMessageBox(QString::fromUtf8(texts::startOtherUser));
            return 1;
        case SingleInstance::Claim::NoAnswer:
            showMessageBox(QString::fromUtf8(texts::startNoAnswer));
            return 1;
    }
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

}  // namespace app
