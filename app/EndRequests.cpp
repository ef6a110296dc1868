#include "app/EndRequests.h"

#include <QGuiApplication>
#include <memory>

#ifndef _WIN32
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#endif

namespace app {

namespace {

// Runs `end` the first time it is called.
class EndOnce {
  public:
    explicit EndOnce(std::function<void()> end) : end_(std::move(end)) {}
    void operator()() {
        if (!end_) return;
        const std::function<void()> end = std::move(end_);
        end_ = nullptr;
        end();
    }

  private:
    std::function<void()> end_;
};

#ifndef _WIN32
// A signal handler may do almost nothing: it writes one byte into a socket pair, and the
// window's thread reads it there as an ordinary event.
int signalSocket[2] = {-1, -1};

extern "C" void writeSignalByte(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalSocket[1], &byte, 1);
    errno = saved;
}

void catchSignals(QObject& application, const std::shared_ptr<EndOnce>& end) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSocket) != 0) return;
    auto* notifier = new QSocketNotifier(signalSocket[0], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [end] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(signalSocket[0], &byte, 1);
        (*end)();
    });
    struct sigaction action {};
    action.sa_handler = writeSignalByte;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}
#endif

}  // namespace

void onEndRequest(QObject& application, std::function<void()> end) {
    const auto once = std::make_shared<EndOnce>(std::move(end));
#ifndef _WIN32
    catchSignals(application, once);
#endif
    if (auto* gui = qobject_cast<QGuiApplication*>(&application)) {
        // Logging off or shutting down: the session manager asks for the program's data first.
        QObject::connect(gui, &QGuiApplication::commitDataRequest, gui, [once] { (*once)(); });
    }
}

}  // namespace app
