/*
 * Relays TCP connections from loopback clients to one local port, passing bytes on late by a fixed
 * delay. An acceptor thread pairs each client with a new connection to the target, and the pair
 * gets two one-way relays, each a reading and a writing thread joined by a queue. End of stream
 * travels through the same queue, so it is delayed like data. Teardown goes from the outside in:
 * stop accepting, then shut down, join and close each pair.
 */
#include "bench/support/DelayProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace bench_support {

namespace {

using Clock = std::chrono::steady_clock;

// Reads errno, so it has to run before another call can change it.
[[noreturn]] void fail(const char* call) {
    throw std::system_error(errno, std::generic_category(), call);
}

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Turns off Nagle's algorithm, which may hold small writes back until earlier data is acknowledged
// and so add waiting beyond the configured delay.
void noDelay(int socket) {
    const int on = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// One direction of one connection: a reader that stamps each chunk as it arrives and a writer
// that sends it on once its time has come. An empty chunk marks the end of the stream.
class Direction {
  public:
    Direction(int from, int to, std::chrono::microseconds delay)
        : from_(from), to_(to), delay_(delay) {
        // The threads start in the body, once the mutex, condition and queue they share are
        // constructed.
        reader_ = std::thread([this] { read(); });
        writer_ = std::thread([this] { write(); });
    }
    ~Direction() {
        reader_.join();
        writer_.join();
    }

  private:
    struct Chunk {
        Clock::time_point due;
        std::vector<char> bytes;
    };

    void read() {
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            const ssize_t got = recv(from_, buffer.data(), buffer.size(), 0);
            // The due time is fixed on arrival, so waits overlap: with a 500 µs delay, chunks
            // arriving at 0 and 100 µs fall due at 500 and 600. A receive error ends the stream
            // just as an orderly close does.
            push({Clock::now() + delay_,
                  got > 0 ? std::vector<char>(buffer.begin(), buffer.begin() + got)
                          : std::vector<char>{}});
            if (got <= 0) return;
        }
    }
    void push(Chunk chunk) {
        const std::lock_guard<std::mutex> lock(mutex_);
        chunks_.push_back(std::move(chunk));
        ready_.notify_one();
    }
    void write() {
        for (;;) {
            Chunk chunk;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ready_.wait(lock, [this] { return !chunks_.empty(); });
                chunk = std::move(chunks_.front());
                chunks_.pop_front();
            }
            // The lock is released by now, so the reader keeps queueing during the sleep. With one
            // constant delay and a first-in, first-out queue, no later chunk falls due before this
            // one.
            std::this_thread::sleep_until(chunk.due);
            if (chunk.bytes.empty() || !sendAll(chunk.bytes)) break;
        }
        // Closes only the sending side, so the opposite direction can still carry bytes.
        shutdown(to_, SHUT_WR);
        shutdown(from_, SHUT_RD);  // a reader still waiting ends too
    }
    // Loops because send may take only part of the bytes. MSG_NOSIGNAL turns a closed connection
    // into a failed call instead of a SIGPIPE.
    bool sendAll(const std::vector<char>& bytes) const {
        for (std::size_t sent = 0; sent < bytes.size();) {
            const ssize_t put = send(to_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (put <= 0) return false;
            sent += static_cast<std::size_t>(put);
        }
        return true;
    }

    int from_;
    int to_;
    std::chrono::microseconds delay_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Chunk> chunks_;
    std::thread reader_;
    std::thread writer_;
};

// A client's connection and the one to the target, both directions delayed.
class Link {
  public:
    Link(int client, int server, std::chrono::microseconds delay)
        : client_(client),
          server_(server),
          up_(std::make_unique<Direction>(client, server, delay)),
          down_(std::make_unique<Direction>(server, client, delay)) {}
    // The shutdown wakes threads blocked on either socket, and the resets join them. The
    // descriptors are closed last, since a number closed earlier could be reused while a thread
    // still held it.
    ~Link() {
        stop();
        up_.reset();
        down_.reset();
        close(client_);
        close(server_);
    }
    void stop() noexcept {
        shutdown(client_, SHUT_RDWR);
        shutdown(server_, SHUT_RDWR);
    }

  private:
    int client_;
    int server_;
    std::unique_ptr<Direction> up_;
    std::unique_ptr<Direction> down_;
};

}  // namespace

struct DelayProxy::State {
    int listener = -1;
    std::uint16_t port = 0;
    std::uint16_t targetPort = 0;
    std::chrono::microseconds delay{};
    std::mutex mutex;
    std::vector<std::unique_ptr<Link>> links;
    std::thread acceptor;

    void accept() {
        for (;;) {
            const int client = ::accept(listener, nullptr, nullptr);
            if (client < 0) return;  // the listener was shut down
            const int server = socket(AF_INET, SOCK_STREAM, 0);
            const sockaddr_in target = loopback(targetPort);
            // An unreachable target costs only this client its connection; the loop goes on
            // accepting.
            if (server < 0 ||
                connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
                close(client);
                if (server >= 0) close(server);
                continue;
            }
            noDelay(client);
            noDelay(server);
            const std::lock_guard<std::mutex> lock(mutex);
            links.push_back(std::make_unique<Link>(client, server, delay));
        }
    }
};

DelayProxy::DelayProxy(std::uint16_t targetPort, std::chrono::microseconds delay)
    : state_(std::make_shared<State>()) {
    State& s = *state_;
    s.targetPort = targetPort;
    s.delay = delay;
    s.listener = socket(AF_INET, SOCK_STREAM, 0);
    if (s.listener < 0) fail("socket");
    // Port 0 lets the system choose a free port, which getsockname then writes back into the
    // address.
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (bind(s.listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(s.listener, 16) != 0 ||
        getsockname(s.listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // close may overwrite errno, so the cause is saved for the exception.
        const int error = errno;
        close(s.listener);
        errno = error;
        fail("bind");
    }
    s.port = ntohs(address.sin_port);
    // Started last, because the thread reads the listener, target port and delay without a lock.
    s.acceptor = std::thread([&s] { s.accept(); });
}

DelayProxy::~DelayProxy() {
    State& s = *state_;
    // Wakes the blocked accept. After the join no link can be added, so clearing the list reaches
    // every one.
    shutdown(s.listener, SHUT_RDWR);
    s.acceptor.join();
    close(s.listener);
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.links.clear();
}

std::uint16_t DelayProxy::port() const noexcept {
    return state_->port;
}

}  // namespace bench_support
