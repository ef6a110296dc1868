#include "app/SingleInstance.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QLocalSocket>
#include <QWidget>
#include <string>

#include "app/FailureLines.h"

namespace {

QString lockPath(const std::filesystem::path& localWorkbook) {
    std::filesystem::path name = ".";
    name += localWorkbook.filename();
    name += "-running.lock";  // never one of the download's temporary names
    return QString::fromStdWString((localWorkbook.parent_path() / name).wstring());
}

// Local socket names are short on Unix; a name made from the lock's path keeps copies that use
// other workbooks apart.
QString serverNameFor(const QString& lock) {
    const QByteArray digest = QCryptographicHash::hash(lock.toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("price-updater-") + QString::fromLatin1(digest.toHex().left(24));
}

std::string lockErrorText(QLockFile::LockError error) {
    switch (error) {
        case QLockFile::NoError:
            return "no error";
        case QLockFile::LockFailedError:
            return "another copy holds it";
        case QLockFile::PermissionError:
            return "no permission to create it";
        case QLockFile::UnknownError:
            break;
    }
    return "an unknown error";
}

}  // namespace

SingleInstance::SingleInstance(const std::filesystem::path& localWorkbook, QObject* parent)
    : QObject(parent),
      lock_(lockPath(localWorkbook)),
      serverName_(serverNameFor(lock_.fileName())) {
    // Only a process that is gone leaves a stale lock; a running copy may hold it for days.
    lock_.setStaleLockTime(0);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            socket->disconnectFromServer();
            socket->deleteLater();
        }
        if (bringToFront_) bringToFront_();
    });
}

bool SingleInstance::claim() {
    if (lock_.tryLock(0)) {
        listen();
        return true;
    }
    if (lock_.error() != QLockFile::LockFailedError) {
        diagnostics::guardFailed("the single-copy lock " + lock_.fileName().toStdString() +
                                 " could not be taken (" + lockErrorText(lock_.error()) +
                                 "); this copy runs without it");
        return true;
    }
    askRunningCopy();
    return false;
}

void SingleInstance::onAnotherStart(std::function<void()> bringToFront) {
    bringToFront_ = std::move(bringToFront);
}

// A crashed copy leaves its socket behind; the lock says it is gone, so the name is ours.
void SingleInstance::listen() {
    QLocalServer::removeServer(serverName_);
    if (!server_.listen(serverName_)) {
        diagnostics::guardFailed("the single-copy socket " + serverName_.toStdString() +
                                 " could not listen (" + server_.errorString().toStdString() +
                                 "); a later start will not bring this window to the front");
    }
}

// The running copy may not listen yet when it has only just started; then it is already coming to
// the front by itself.
void SingleInstance::askRunningCopy() const {
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (!socket.waitForConnected(2000)) {
        diagnostics::guardFailed("the running copy did not answer on " + serverName_.toStdString() +
                                 " (" + socket.errorString().toStdString() + ")");
        return;
    }
    socket.write("\n");
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
}

void bringToFront(QWidget& window) {
    if (window.isMinimized()) window.showNormal();
    window.raise();
    window.activateWindow();
    if (QWidget* box = QApplication::activeModalWidget(); box != nullptr && box != &window) {
        box->raise();
        box->activateWindow();
    }
}
