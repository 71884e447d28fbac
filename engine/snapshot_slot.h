#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// One published immutable value shared between threads: any thread loads a
// reference-counted pointer to it, writers replace it whole.
//
// Used instead of std::atomic<std::shared_ptr>, whose libstdc++ 12 form
// unlocks its internal lock bit with relaxed ordering (ThreadSanitizer reports
// it), and which lets whichever thread drops the last reference free an old
// value, the MIDI worker included.
//
// Loads never wait and never free: a load counts itself in `readers` while it
// copies the pointer out of the current holder. A store retires the holder it
// replaces; retired values are freed later on a writer's thread, once no load
// is in flight and no one but the slot owns them. So a reader dropping its copy
// never drops the last reference. A slot whose writer must not free (the
// worker) recycles retired values with TakeUnused instead.
template <typename T> struct SnapshotSlot {
    using Ptr = std::shared_ptr<const T>;

    SnapshotSlot()
    {
        retired.reserve(kReserved);
        spare.reserve(kReserved);
        current.store(new Ptr());
    }
    ~SnapshotSlot()
    {
        delete current.load();
        for (Ptr* holder : retired)
            delete holder;
        for (Ptr* holder : spare)
            delete holder;
    }
    SnapshotSlot(const SnapshotSlot&) = delete;
    SnapshotSlot& operator=(const SnapshotSlot&) = delete;

    // Any thread; never blocks, never allocates, never frees.
    Ptr Load() const
    {
        readers.fetch_add(1, std::memory_order_seq_cst);
        Ptr copy = *current.load(std::memory_order_seq_cst);
        readers.fetch_sub(1, std::memory_order_release);
        return copy;
    }

    // Writers: replaces the value. With `freeRetired`, retired values nobody
    // holds any more are freed here; without it they wait for TakeUnused.
    void Store(Ptr value, bool freeRetired = true)
    {
        std::lock_guard lock(writerMutex);
        Ptr* holder = nullptr;
        if (!spare.empty()) {
            holder = spare.back();
            spare.pop_back();
            *holder = std::move(value);
        } else {
            holder = new Ptr(std::move(value));
        }
        retired.push_back(current.exchange(holder, std::memory_order_seq_cst));
        if (freeRetired)
            CollectLocked();
    }

    // Writers: frees retired values that no one holds any more.
    void Collect()
    {
        std::lock_guard lock(writerMutex);
        CollectLocked();
    }

    // Writers: a retired value that no one else holds, taken out of the slot
    // so the caller may refill and store it again; null when there is none.
    Ptr TakeUnused()
    {
        std::lock_guard lock(writerMutex);
        if (readers.load(std::memory_order_seq_cst) != 0)
            return nullptr;
        for (size_t i = 0; i < retired.size(); ++i) {
            Ptr* holder = retired[i];
            if (*holder && holder->use_count() == 1) {
                // Copy, then drop the holder's reference: the count's
                // read-modify-writes order the last user's reads before our
                // writes (a moved pointer would not touch the count).
                Ptr value = *holder;
                holder->reset();
                retired.erase(retired.begin() + static_cast<std::ptrdiff_t>(i));
                spare.push_back(holder);
                return value;
            }
        }
        return nullptr;
    }

private:
    static constexpr size_t kReserved = 16;

    void CollectLocked()
    {
        // A load that read a retired holder has finished copying from it once
        // `readers` has been seen at 0 after the holder was replaced.
        if (readers.load(std::memory_order_seq_cst) != 0)
            return;
        for (size_t i = 0; i < retired.size();) {
            Ptr* holder = retired[i];
            if (*holder && holder->use_count() > 1) {
                ++i;
                continue;
            }
            holder->reset();
            retired.erase(retired.begin() + static_cast<std::ptrdiff_t>(i));
            spare.push_back(holder);
        }
        while (spare.size() > kReserved) {
            delete spare.back();
            spare.pop_back();
        }
    }

    std::atomic<Ptr*> current{nullptr};
    mutable std::atomic<uint32_t> readers{0};
    std::mutex writerMutex;       // writers only; loads never take it
    std::vector<Ptr*> retired;    // replaced holders whose value may still be in use
    std::vector<Ptr*> spare;      // empty holders kept for the next stores
};
