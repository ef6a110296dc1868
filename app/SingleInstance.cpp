#include "app/SingleInstance.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QThread>
#include <QWidget>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/FailureLines.h"
#include "platform/files/UserFolders.h"
#include "platform/files/Utf8Path.h"

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace app {

namespace {

// A copy that has only just taken the lock listens a moment later; one that does not answer in
// this time is not coming.
constexpr int kAnswerWithinMs = 5000;
constexpr int kPollEveryMs = 100;

// Copies with other workbooks (a site's own path, a test's) keep apart by a name made from the
// workbook's path; local socket names are short on Unix.
QString nameFor(const std::filesystem::path& localWorkbook) {
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray::fromStdString(files::utf8Text(localWorkbook)), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex().left(24));
}

std::filesystem::path lockPath(const std::filesystem::path& folder, const QString& name) {
    if (folder.empty()) return {};
    return folder / (name.toStdString() + ".lock");
}

QString serverNameFor(const std::filesystem::path& folder, const QString& name) {
#ifdef _WIN32
    (void)folder;
    return QStringLiteral("price-updater-") + name;  // a pipe, whose access list is the user's
#else
    return QString::fromStdString(files::utf8Text(folder / (name.toStdString() + ".socket")));
#endif
}

#ifndef _WIN32
// $XDG_RUNTIME_DIR when it is a folder of this user's that no one else may enter.
bool privateRuntimeFolder(const char* folder) {
    struct stat status {};
    return folder[0] == '/' && ::lstat(folder, &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

// The socket at `path`: absent, this user's own, or something of another user's (or no socket).
enum class SocketFile { Absent, Own, NotOwn };
SocketFile socketFile(const QString& path) {
    struct stat status {};
    if (::lstat(path.toStdString().c_str(), &status) != 0) return SocketFile::Absent;
    return S_ISSOCK(status.st_mode) && status.st_uid == ::geteuid() ? SocketFile::Own
                                                                    : SocketFile::NotOwn;
}

// The process at the other end of a connected local socket runs as this user.
bool peerIsThisUser(qintptr socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(static_cast<int>(socket), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == ::geteuid();
}
#endif

// Says so when XDG_RUNTIME_DIR names a folder that is not the user's alone, which is not used.
void noteUnusedRuntimeFolder(const std::filesystem::path& used) {
#ifndef _WIN32
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && runtime[0] != '\0' && !privateRuntimeFolder(runtime))
        failure_lines::guardFailed(std::string("XDG_RUNTIME_DIR ") + runtime +
                                   " is not a private folder of this user's; the single-copy "
                                   "lock is kept in " +
                                   files::utf8Text(used) + " instead");
#else
    (void)used;
#endif
}

}  // namespace

std::filesystem::path singleCopyFolder() {
#ifndef _WIN32
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && privateRuntimeFolder(runtime))
        return std::filesystem::path(runtime) / "price-updater";
#endif
    const std::filesystem::path cache = files::userCacheFolder();
    return cache.empty() ? cache : cache / "price-updater";
}

SingleInstance::SingleInstance(const std::filesystem::path& localWorkbook, QObject* parent)
    : QObject(parent),
      folder_(singleCopyFolder()),
      lock_(lockPath(folder_, nameFor(localWorkbook))),
      serverName_(serverNameFor(folder_, nameFor(localWorkbook))) {
#ifdef _WIN32
    server_.setSocketOptions(QLocalServer::UserAccessOption);
#endif
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            socket->disconnectFromServer();
            socket->deleteLater();
        }
        if (bringToFront_) bringToFront_();
    });
}

SingleInstance::Claim SingleInstance::claim() {
    noteUnusedRuntimeFolder(folder_);
    if (folder_.empty() || !files::makePrivateFolder(folder_)) {
        failure_lines::guardFailed("the single-copy folder " + files::utf8Text(folder_) +
                                   " is not a private folder of this user's; this copy runs "
                                   "without the lock");
        return Claim::Run;
    }
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (const std::optional<Claim> claimed = tryOnce()) return *claimed;
        if (waited.elapsed() >= kAnswerWithinMs) break;
        QThread::msleep(kPollEveryMs);
    }
    failure_lines::guardFailed("the running copy holding " + files::utf8Text(lock_.file()) +
                               " did not answer on " + serverName_.toStdString() + " within " +
                               std::to_string(kAnswerWithinMs / 1000) +
                               " s; end it, then start again");
    return Claim::NoAnswer;
}

// Takes the lock, or knocks on the copy that holds it; nothing while that copy does not answer.
std::optional<SingleInstance::Claim> SingleInstance::tryOnce() {
    switch (lock_.take()) {
        case CopyLock::State::Held:
            if (listen()) return Claim::Run;
            lock_.release();
            return Claim::OtherUsers;
        case CopyLock::State::OtherUsers:
            failure_lines::guardFailed("the single-copy lock " + lock_.failure() +
                                       "; it is not taken over, and this copy ends");
            return Claim::OtherUsers;
        case CopyLock::State::Failed:
            failure_lines::guardFailed("the single-copy lock " + lock_.failure() +
                                       "; this copy runs without it");
            return Claim::Run;
        case CopyLock::State::HeldByAnother:
        case CopyLock::State::Free:
            break;
    }
    switch (knock()) {
        case Knock::Answered:
            return Claim::AnotherCopy;
        case Knock::OtherUsers:
            failure_lines::guardFailed(
                "the single-copy socket " + serverName_.toStdString() +
                " is not this user's; it is not trusted, and this copy ends");
            return Claim::OtherUsers;
        case Knock::Absent:
            break;
    }
    return std::nullopt;
}

void SingleInstance::onAnotherStart(std::function<void()> bringToFront) {
    bringToFront_ = std::move(bringToFront);
}

// A crashed copy leaves its socket behind; the lock says it is gone, so the name is ours, unless
// the socket there is another user's: false then.
bool SingleInstance::listen() {
#ifndef _WIN32
    switch (socketFile(serverName_)) {
        case SocketFile::Absent:
            break;
        case SocketFile::Own:
            QLocalServer::removeServer(serverName_);
            break;
        case SocketFile::NotOwn:
            failure_lines::guardFailed("the single-copy socket " + serverName_.toStdString() +
                                       " is not this user's; it is not taken over, and this copy "
                                       "ends");
            return false;
    }
#else
    QLocalServer::removeServer(serverName_);
#endif
    if (!server_.listen(serverName_)) {
        failure_lines::guardFailed("the single-copy socket " + serverName_.toStdString() +
                                   " could not listen (" + server_.errorString().toStdString() +
                                   "); a later start will not bring this window to the front");
    }
    return true;
}

// Asks the running copy to come to the front.
SingleInstance::Knock SingleInstance::knock() {
#ifndef _WIN32
    switch (socketFile(serverName_)) {
        case SocketFile::Absent:
            return Knock::Absent;
        case SocketFile::NotOwn:
            return Knock::OtherUsers;
        case SocketFile::Own:
            break;
    }
#endif
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (!socket.waitForConnected(1000)) return Knock::Absent;
#ifndef _WIN32
    if (!peerIsThisUser(socket.socketDescriptor())) return Knock::OtherUsers;
#endif
    socket.write("\n");
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return Knock::Answered;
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

}  // namespace app
