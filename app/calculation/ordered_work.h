#pragma once
// Items of work done on a few threads and taken back one by one in their own order. The
// statistics run calculates employees and lays out their grid rows ahead of the window's
// thread, which appends them to the grids in the picker's order.
//
//   Ordered_Work<Rows> work(count, [&](std::size_t i, unsigned thread, Rows& out) { ... }, threads);
//   for (std::size_t i = 0; i < count; ++i) { Rows r = work.take(i); ... }
//
// `thread` (0 .. threads - 1) names the worker doing the item, for state kept per worker.
// An exception thrown by item i is thrown again by take(i). Destroying the object stops the
// threads after the items they are on; items not yet taken are dropped.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <sched.h>
#include <thread>
#include <vector>

namespace tessaly::calculation {

template <typename Result>
class Ordered_Work {
public:
    using Work = std::function<void(std::size_t, unsigned, Result&)>;

    // `ahead` bounds how many items may wait done but not taken, and so the memory they hold.
    Ordered_Work(std::size_t count, Work work, unsigned threads, std::size_t ahead = 64)
        : work_(std::move(work)), slots_(count), ahead_(ahead < 1 ? 1 : ahead), batch_(ahead_ / 4 < 1 ? 1 : ahead_ / 4)
    {
        if (threads < 1) threads = 1;
        threads_.reserve(threads);
        for (unsigned k = 0; k < threads; ++k) threads_.emplace_back([this, k] { run(k); });
    }

    ~Ordered_Work()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        space_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    Ordered_Work(const Ordered_Work&) = delete;
    Ordered_Work& operator=(const Ordered_Work&) = delete;

    // Item i, once done. Items are taken in order: 0, 1, 2 ...
    Result take(std::size_t i)
    {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return slots_[i].has_value(); });
        Slot slot = std::move(*slots_[i]);
        slots_[i].reset();
        taken_ = i + 1;
        // Waiting workers are woken a batch of items at a time: waking them for every item
        // costs the taking thread more than the items themselves.
        const bool wake = taken_ % batch_ == 0;
        lock.unlock();
        if (wake) space_.notify_all();
        if (slot.error) std::rethrow_exception(slot.error);
        return std::move(slot.result);
    }

    // The number of threads a run should use, the taking thread not counted, for the processors
    // this process may use (taskset and container limits count, not the machine's count). Two
    // processors get two: the taking thread's share is small next to the items'.
    static unsigned threadsForProcess() { return threadsFor(processorsOfProcess()); }
    static unsigned threadsFor(unsigned processors)
    {
        return processors <= 2 ? (processors < 1 ? 1 : processors) : processors - 1 > 6 ? 6 : processors - 1;
    }
    static unsigned processorsOfProcess()
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0) {
            const int n = CPU_COUNT(&set);
            if (n > 0) return static_cast<unsigned>(n);
        }
        const unsigned n = std::thread::hardware_concurrency();
        return n > 0 ? n : 1;
    }

private:
    struct Slot {
        Result result{};
        std::exception_ptr error;
    };

    void run(unsigned thread)
    {
        for (;;) {
            std::size_t i = 0;
            {
                std::unique_lock lock(mutex_);
                space_.wait(lock, [&] { return stop_ || next_ >= slots_.size() || next_ < taken_ + ahead_; });
                if (stop_ || next_ >= slots_.size()) return;
                i = next_++;
            }
            Slot slot;
            try {
                work_(i, thread, slot.result);
            } catch (...) {
                slot.error = std::current_exception();
            }
            {
                std::lock_guard lock(mutex_);
                slots_[i] = std::move(slot);
            }
            ready_.notify_all();
        }
    }

    Work work_;
    std::vector<std::optional<Slot>> slots_;
    std::size_t ahead_, batch_;
    std::size_t next_ = 0, taken_ = 0;
    bool stop_ = false;
    std::mutex mutex_;
    std::condition_variable ready_, space_;
    std::vector<std::thread> threads_;
};

} // namespace tessaly::calculation
