/*
 * Runs an inflate callback on a worker thread and hands its chunks to one taker through a ring of
 * fixed slots. The worker fills the slot behind the last filled one, next() lends out the oldest,
 * and the mutex guards the counters, sizes and flags both sides share. The chunk bytes themselves
 * are written and read outside the lock. An end or an exception reaches the taker once the chunks
 * before it are taken.
 */
#include "platform/xlsx/InflateAhead.h"

namespace xlsx::detail {

InflateAhead::InflateAhead(Inflate inflate)
    : inflate_(std::move(inflate)),
      buffers_(std::make_unique_for_overwrite<char[]>(kSlots * kChunkSize)),
      thread_([this] { run(); }) {}

InflateAhead::~InflateAhead() {
    {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    freed_.notify_one();
    thread_.join();
}

std::string_view InflateAhead::next() {
    std::unique_lock lock(mutex_);
    if (taken_) {  // the chunk given last is done with: its slot is free
        taken_ = false;
        first_ = (first_ + 1) % kSlots;
        --filledCount_;
        freed_.notify_one();
    }
    filled_.wait(lock, [&] { return filledCount_ > 0 || ended_; });
    // ended_ stays set, so each later call returns empty or throws again without waiting.
    if (filledCount_ == 0) {
        if (failure_) std::rethrow_exception(failure_);
        return {};
    }
    taken_ = true;
    return {buffers_.get() + first_ * kChunkSize, sizes_[first_]};
}

void InflateAhead::run() noexcept {
    for (;;) {
        std::size_t slot = 0;
        {
            std::unique_lock lock(mutex_);
            freed_.wait(lock, [&] { return filledCount_ < kSlots || stopped_; });
            if (stopped_) return;
            // With first_ 3 and filledCount_ 2 this is slot 1; a chunk still lent out is counted,
            // so its slot is not picked.
            slot = (first_ + filledCount_) % kSlots;
        }
        // Only this thread writes a free slot; the taker reads filled ones alone.
        std::size_t size = 0;
        std::exception_ptr failure;
        try {
            size = inflate_(buffers_.get() + slot * kChunkSize);
        } catch (...) {
            failure = std::current_exception();
        }
        {
            const std::lock_guard lock(mutex_);
            if (size == 0 || failure) {
                ended_ = true;
                failure_ = failure;
            } else {
                sizes_[slot] = size;
                ++filledCount_;
            }
        }
        filled_.notify_one();
        if (size == 0 || failure) return;
    }
}

}  // namespace xlsx::detail
