#include "app/Application.h"

#include <QIcon>
#include <exception>

#include "app/MessageBox.h"
#include "app/Texts.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    runGuarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

void prepareApplication(QApplication& application) {
    application.setApplicationName(QString::fromUtf8(texts::applicationTitle));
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
}
