#include "app/Application.h"

#include <QIcon>
#include <exception>

#include "app/Accessible.h"
#include "app/MessageBox.h"
#include "app/Texts.h"

namespace app {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    runGuarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

void prepareApplication(QApplication& application) {
    // The name is the window's class, which launchers match with the desktop entry's
    // StartupWMClass; the title is shown by the windows themselves.
    application.setApplicationName(QStringLiteral("price-updater"));
    application.setDesktopFileName(QStringLiteral("price-updater"));
    application.setLayoutDirection(Qt::LeftToRight);
    // The program ends through the main window's close event alone, not when a message box that
    // was shown before the window closes.
    application.setQuitOnLastWindowClosed(false);
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 96, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/hicolor/%1x%1/apps/price-updater.png").arg(size),
                     QSize(size, size));
    }
    application.setWindowIcon(icon);
    installAccessibleInterfaces();
}

}  // namespace app
