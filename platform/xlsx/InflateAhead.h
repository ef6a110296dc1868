// A part inflated on a thread of its own, a few chunks ahead of the parse that takes them: for a
// large part inflating costs about a sixth of what parsing it does, which the parse then saves.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

namespace xlsx::detail {

class InflateAhead {
  public:
    static constexpr std::size_t kChunkSize = std::size_t{1} << 16;

    // Fills `buffer` with up to kChunkSize bytes and returns how many, 0 at the end; runs on the
    // thread. What it throws reaches the taker after the chunks before it.
    using Inflate = std::function<std::size_t(char* buffer)>;

    explicit InflateAhead(Inflate inflate);
    // Stops the thread, which finishes the chunk it inflates, and waits for it.
    ~InflateAhead();
    InflateAhead(const InflateAhead&) = delete;
    InflateAhead& operator=(const InflateAhead&) = delete;

    // The next chunk, empty at the end, valid until the next call; rethrows what `inflate` threw.
    std::string_view next();

  private:
    static constexpr std::size_t kSlots = 4;

    void run() noexcept;

    Inflate inflate_;
    std::unique_ptr<char[]> buffers_;  // kSlots chunks
    std::array<std::size_t, kSlots> sizes_{};
    std::mutex mutex_;
    std::condition_variable filled_;
    std::condition_variable freed_;
    std::size_t first_ = 0;        // the slot of the oldest chunk not yet given back
    std::size_t filledCount_ = 0;  // chunks not yet given back, the one taken among them
    bool taken_ = false;           // the taker holds the chunk of slot first_
    bool ended_ = false;
    bool stopped_ = false;
    std::exception_ptr failure_;
    std::thread thread_;  // last: it starts once the rest is made
};

}  // namespace xlsx::detail
