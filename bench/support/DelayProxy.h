// A TCP proxy on loopback that holds every chunk of bytes for a fixed time in each direction, so
// that a benchmark can measure a database as if it sat across a network.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace bench_support {

// Listens on 127.0.0.1 at a free port and forwards each connection to `targetPort` on
// 127.0.0.1, delaying each direction by `delay` (a round trip costs twice that). Stops
// forwarding and closes every connection when destroyed. Throws std::system_error when it
// cannot listen.
class DelayProxy {
  public:
    DelayProxy(std::uint16_t targetPort, std::chrono::microseconds delay);
    ~DelayProxy();
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    std::uint16_t port() const noexcept;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace bench_support
