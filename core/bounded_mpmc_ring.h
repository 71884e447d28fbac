#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <utility>

// A fixed-size lock-free ring for many producers and many consumers. Every
// cell carries a sequence number: s == p means free for the producer of
// position p, s == p + 1 holds its item, s == p + Capacity consumed. A full
// ring refuses the new item; nothing ever waits or allocates here.
template <typename T, size_t Capacity = 4096> class BoundedMpmcRing {
    static_assert((Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");

public:
    BoundedMpmcRing()
    {
        for (size_t i = 0; i < Capacity; ++i)
            cells_[i].sequence.store(static_cast<int64_t>(i), std::memory_order_relaxed);
    }
    ~BoundedMpmcRing()
    {
        for (Cell& cell : cells_)
            if (cell.engaged)
                cell.Item()->~T();
    }
    BoundedMpmcRing(const BoundedMpmcRing&) = delete;
    BoundedMpmcRing& operator=(const BoundedMpmcRing&) = delete;

    template <typename U> bool TryPush(U&& item)
    {
        return TryPushWith([&]() -> T { return T(std::forward<U>(item)); });
    }

    // Builds the item in its cell from make()'s result, with no copy between:
    // the position is claimed first, so other producers move on meanwhile.
    template <typename Make> bool TryPushWith(Make&& make)
    {
        int64_t p = enqueuePos_.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells_[static_cast<size_t>(p) & (Capacity - 1)];
            int64_t d = cell.sequence.load(std::memory_order_acquire) - p;
            if (d == 0) {
                if (enqueuePos_.compare_exchange_weak(p, p + 1, std::memory_order_relaxed)) {
                    if (cell.engaged)
                        cell.Item()->~T();
                    new (cell.storage) T(make());
                    cell.engaged = true;
                    cell.sequence.store(p + 1, std::memory_order_release);
                    return true;
                }
            } else if (d < 0) {
                return false;
            } else {
                p = enqueuePos_.load(std::memory_order_relaxed);
            }
        }
    }

    std::optional<T> TryPop()
    {
        std::optional<T> out;
        TryPopInto(out);
        return out;
    }

    // Moves the oldest ready item into `out` (engaging it); false when none is
    // ready. Lets a consumer reuse one slot without constructing a T per call.
    bool TryPopInto(std::optional<T>& out)
    {
        int64_t p = dequeuePos_.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells_[static_cast<size_t>(p) & (Capacity - 1)];
            int64_t d = cell.sequence.load(std::memory_order_acquire) - (p + 1);
            if (d == 0) {
                if (dequeuePos_.compare_exchange_weak(p, p + 1, std::memory_order_relaxed)) {
                    out = std::move(*cell.Item());
                    cell.Item()->~T();
                    cell.engaged = false;
                    cell.sequence.store(p + static_cast<int64_t>(Capacity), std::memory_order_release);
                    return true;
                }
            } else if (d < 0) {
                return false;
            } else {
                p = dequeuePos_.load(std::memory_order_relaxed);
            }
        }
    }

    // True when no item is ready at the consumer's position (a claimed but
    // unpublished cell counts as empty, and hides any ready item behind it).
    bool Empty() const
    {
        int64_t p = dequeuePos_.load(std::memory_order_relaxed);
        const Cell& cell = cells_[static_cast<size_t>(p) & (Capacity - 1)];
        return cell.sequence.load(std::memory_order_acquire) - (p + 1) < 0;
    }

    // True when every position a producer has claimed has been consumed:
    // nothing is queued, not even an item still being written. The caller
    // must keep consumers from popping meanwhile; a producer's own earlier
    // claims are always seen.
    bool Drained() const
    {
        return enqueuePos_.load(std::memory_order_acquire) == dequeuePos_.load(std::memory_order_acquire);
    }

    static constexpr size_t capacity() { return Capacity; }

private:
    struct Cell {
        std::atomic<int64_t> sequence{0};
        alignas(T) unsigned char storage[sizeof(T)];
        bool engaged = false;
        T* Item() { return std::launder(reinterpret_cast<T*>(storage)); }
    };

    std::array<Cell, Capacity> cells_;
    alignas(64) std::atomic<int64_t> enqueuePos_{0};
    alignas(64) std::atomic<int64_t> dequeuePos_{0};
};
