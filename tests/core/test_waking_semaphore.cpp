#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "core/waking_semaphore.h"

using namespace std::chrono_literals;

TEST(WakingSemaphore, CountsReleasesAndTimesOutWhenEmpty)
{
    WakingSemaphore semaphore;
    EXPECT_FALSE(semaphore.TryAcquire());
    EXPECT_FALSE(semaphore.TryAcquireFor(2ms));
    semaphore.Release(3);
    EXPECT_TRUE(semaphore.TryAcquire());
    EXPECT_TRUE(semaphore.TryAcquireFor(0ns));
    EXPECT_TRUE(semaphore.TryAcquireFor(2ms));
    EXPECT_FALSE(semaphore.TryAcquire());
    EXPECT_EQ(semaphore.count.load(), 0);
}

// Producers release while the consumer goes to sleep and wakes over and
// over: a release that slipped between its check and its sleep would leave
// it asleep for the whole (long) timeout and the count short.
TEST(WakingSemaphore, NoReleaseIsMissedByASleepingConsumer)
{
    WakingSemaphore semaphore;
    constexpr int kProducers = 4;
    constexpr int kEach = 2000;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i) {
                semaphore.Release(1 + (i + p) % 2);
                if (i % 64 == 0)
                    std::this_thread::sleep_for(50us); // let the consumer fall asleep
            }
        });
    }
    const int expected = kProducers * (kEach / 2) * 3;
    int acquired = 0;
    while (acquired < expected && semaphore.TryAcquireFor(10s))
        ++acquired;
    for (std::thread& t : producers)
        t.join();
    EXPECT_EQ(acquired, expected);
    EXPECT_FALSE(semaphore.TryAcquire());
    EXPECT_EQ(semaphore.sleepers.load(), 0);
}
