/*
 * Exercises the bounded multi-producer multi-consumer ring, which the tests treat as holding 4096
 * items. The tests cover filling and refusing, popping from empty, reuse of cells across laps with
 * owning shared_ptr items, destruction of leftovers, and a threaded run with four producers and
 * two consumers. Each test builds its own ring through MakeRing and judges it only by what
 * TryPush, TryPop and Empty report.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/bounded_mpmc_ring.h"

namespace {

// Heap-allocated so the 4096-cell rings do not sit on the test's stack.
template <typename T> std::unique_ptr<BoundedMpmcRing<T>> MakeRing() { return std::make_unique<BoundedMpmcRing<T>>(); }

TEST(BoundedMpmcRing, FullRingRefusesTheNextItemAndKeepsItsContent)
{
    auto ring = MakeRing<int>();
    for (int i = 0; i < 4096; ++i)
        ASSERT_TRUE(ring->TryPush(i)) << i;
    // The 4097th push fails while full, and the pops that follow still return 0 through 4095 in
    // push order, so the refused item never overwrote a cell.
    EXPECT_FALSE(ring->TryPush(4096));
    for (int i = 0; i < 4096; ++i) {
        std::optional<int> item = ring->TryPop();
        ASSERT_TRUE(item);
        EXPECT_EQ(*item, i);
    }
    EXPECT_FALSE(ring->TryPop());
}

TEST(BoundedMpmcRing, OnePopFromAFullRingMakesRoomForExactlyOnePush)
{
    auto ring = MakeRing<int>();
    for (int i = 0; i < 4096; ++i)
        ring->TryPush(i);
    // Popping item 0 frees exactly one cell: 4096 fits, then 4097 is refused again.
    ASSERT_EQ(ring->TryPop(), 0);
    EXPECT_TRUE(ring->TryPush(4096));
    EXPECT_FALSE(ring->TryPush(4097));
}

TEST(BoundedMpmcRing, PopFromEmptyRingReturnsNothingAndChangesNothing)
{
    auto ring = MakeRing<std::string>();
    EXPECT_TRUE(ring->Empty());
    // A pop on an empty ring must not move any position: the later push and pop of "a" still pair
    // up, and the next pop finds nothing.
    EXPECT_FALSE(ring->TryPop());
    ASSERT_TRUE(ring->TryPush(std::string("a")));
    EXPECT_FALSE(ring->Empty());
    EXPECT_EQ(ring->TryPop(), "a");
    EXPECT_FALSE(ring->TryPop());
}

// Positions grow past the capacity: cell 0 is reused at 4096, 8192, ... and
// owning items are moved out, so nothing stale or leaked stays in a cell.
TEST(BoundedMpmcRing, CellsAreReusedAcrossManyLapsWithOwningItems)
{
    auto ring = MakeRing<std::shared_ptr<int>>();
    auto probe = std::make_shared<int>(7);
    for (int lap = 0; lap < 3; ++lap) {
        for (int i = 0; i < 4096; ++i)
            ASSERT_TRUE(ring->TryPush(i == 0 ? probe : std::make_shared<int>(i)));
        EXPECT_FALSE(ring->TryPush(std::make_shared<int>(-1)));
        // Two owners while queued: the probe itself and the copy stored in its cell.
        EXPECT_EQ(probe.use_count(), 2);
        for (int i = 0; i < 4096; ++i) {
            auto item = ring->TryPop();
            ASSERT_TRUE(item && *item);
            EXPECT_EQ(**item, i == 0 ? 7 : i);
        }
        // The popped copy is gone and the cell holds no stale copy.
        EXPECT_EQ(probe.use_count(), 1);
    }
}

TEST(BoundedMpmcRing, ItemsLeftInTheRingAreDestroyedWithIt)
{
    auto probe = std::make_shared<int>(1);
    {
        auto ring = MakeRing<std::shared_ptr<int>>();
        ring->TryPush(probe);
        ring->TryPush(probe);
        // Both pushes copy the probe, so it has three owners until the ring is destroyed at the
        // closing brace.
        EXPECT_EQ(probe.use_count(), 3);
    }
    EXPECT_EQ(probe.use_count(), 1);
}

// 4 producers and 2 consumers: every item comes out exactly once, and each
// producer's items come out in the order it pushed them.
TEST(BoundedMpmcRing, ManyProducersAndConsumersSeeEveryItemExactlyOnce)
{
    constexpr int kProducers = 4;
    constexpr int kConsumers = 2;
    constexpr int kPerProducer = 50000;
    auto ring = MakeRing<uint64_t>();
    std::vector<std::atomic<uint8_t>> seen(kProducers * kPerProducer);
    std::atomic<int> producersDone{0};
    std::atomic<bool> orderBroken{false};
    std::atomic<uint64_t> refusedPushes{0};

    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p)
        threads.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i) {
                // Producer index in the high 32 bits and sequence number in the low 32, so a
                // consumer recovers both and marks seen[p * kPerProducer + i].
                uint64_t item = (static_cast<uint64_t>(p) << 32) | static_cast<uint64_t>(i);
                while (!ring->TryPush(item)) {
                    refusedPushes.fetch_add(1, std::memory_order_relaxed);
                    std::this_thread::yield();
                }
            }
            producersDone.fetch_add(1);
        });
    for (int c = 0; c < kConsumers; ++c)
        threads.emplace_back([&] {
            std::vector<int64_t> lastFromProducer(kProducers, -1);
            for (;;) {
                std::optional<uint64_t> item = ring->TryPop();
                if (!item) {
                    // Reached only after a failed pop, and producersDone is read before Empty:
                    // once every producer has finished, an empty ring cannot fill again, so
                    // leaving is final.
                    if (producersDone.load() == kProducers && ring->Empty())
                        break;
                    std::this_thread::yield();
                    continue;
                }
                int p = static_cast<int>(*item >> 32);
                int64_t i = static_cast<int64_t>(*item & 0xFFFFFFFFu);
                // Each consumer keeps its own last index per producer, so an item not newer than
                // the last one it saw from that producer means the order broke.
                if (i <= lastFromProducer[p])
                    orderBroken = true;
                lastFromProducer[p] = i;
                seen[static_cast<size_t>(p * kPerProducer + i)].fetch_add(1);
            }
        });
    for (std::thread& t : threads)
        t.join();

    EXPECT_FALSE(orderBroken);
    size_t missing = 0, duplicated = 0;
    for (auto& count : seen) {
        missing += count.load() == 0;
        duplicated += count.load() > 1;
    }
    EXPECT_EQ(missing, 0u);
    EXPECT_EQ(duplicated, 0u);
    EXPECT_FALSE(ring->TryPop());
}

} // namespace
