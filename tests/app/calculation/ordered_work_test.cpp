#include "app/calculation/ordered_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>

using tessaly::calculation::Ordered_Work;

namespace {

// Items finish out of order (later items are quicker), yet are taken in their own order.
TEST(OrderedWork, ItemsComeBackInTheirOrderWhateverOrderTheyFinishIn)
{
    const std::size_t count = 200;
    for (unsigned threads : {1u, 3u, 8u}) {
        std::atomic<int> running{0}, most{0};
        Ordered_Work<std::string> work(
            count,
            [&](std::size_t i, unsigned thread, std::string& out) {
                ASSERT_LT(thread, threads);
                const int now = ++running;
                for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
                }
                std::this_thread::sleep_for(std::chrono::microseconds((count - i) % 7 * 50));
                out = std::to_string(i * i);
                --running;
            },
            threads, 16);
        for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(work.take(i), std::to_string(i * i)) << threads << " threads";
        EXPECT_LE(most.load(), static_cast<int>(threads));
    }
}

TEST(OrderedWork, AFailedItemThrowsWhenTakenAndTheItemsBeforeItStillArrive)
{
    Ordered_Work<int> work(
        50,
        [](std::size_t i, unsigned, int& out) {
            if (i == 20) throw std::runtime_error("item 20 failed");
            out = static_cast<int>(i);
        },
        4);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(work.take(static_cast<std::size_t>(i)), i);
    try {
        work.take(20);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "item 20 failed");
    }
}

// A run that stops early (its window's thread failed) does not wait for the items never taken.
TEST(OrderedWork, LeavingEarlyStopsTheThreadsAfterTheirCurrentItems)
{
    std::atomic<int> done{0};
    {
        Ordered_Work<int> work(
            100000,
            [&](std::size_t, unsigned, int& out) {
                out = 1;
                ++done;
            },
            4, 8);
        EXPECT_EQ(work.take(0), 1);
    }
    // At most the window ahead of the taken item, and the items the threads were on, were done.
    EXPECT_LE(done.load(), 8 + 1 + 4);
}

// The run's thread count follows the processors the process may use: a process held to one
// processor (taskset, a container's limit) gets one worker, however many the machine has.
TEST(OrderedWork, ThreadsFollowTheProcessorsTheProcessMayUse)
{
    struct Case {
        unsigned processors, threads;
    };
    for (const Case k : {Case{1, 1}, Case{2, 2}, Case{3, 2}, Case{4, 3}, Case{8, 6}, Case{64, 6}})
        EXPECT_EQ(Ordered_Work<int>::threadsFor(k.processors), k.threads) << k.processors << " processors";

    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const unsigned held = Ordered_Work<int>::processorsOfProcess();
    const unsigned threads = Ordered_Work<int>::threadsForProcess();
    sched_setaffinity(0, sizeof all, &all);
    EXPECT_EQ(held, 1u);
    EXPECT_EQ(threads, 1u);
    EXPECT_EQ(Ordered_Work<int>::processorsOfProcess(), static_cast<unsigned>(CPU_COUNT(&all)));
}

} // namespace
