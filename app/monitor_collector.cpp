/*
 * Runs a background thread that moves monitor events from the three worker rings into shared
 * vectors under one mutex, every 10 ms while events arrive and every 40 ms when the rings were
 * empty. The UI thread calls TakeMonitorEvents, which drains the rings once more under the same
 * mutex and swaps the collected vectors out. CollectedMonitorEventsWaiting reads an atomic flag
 * without taking the lock.
 */
#include "app/monitor_collector.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/platform/platform.h"

namespace {

// While events come, often enough that the 4096-entry rings never fill from
// a dense stream; at rest rarely, as the UI thread's own pump drains the rings
// whenever it is not held up.
constexpr std::chrono::milliseconds kCollectInterval{10};
constexpr std::chrono::milliseconds kRestingInterval{40};

struct Collector {
    std::mutex mutex;
    MonitorBatches collected;
    // Published by CollectLocked: true while any collected vector is non-empty, so the UI thread
    // can check without the mutex.
    std::atomic<bool> waiting{false};
    std::condition_variable stopWake;
    bool stopping = false;
    std::thread thread;
};

Collector& TheCollector()
{
    static Collector collector;
    return collector;
}

template <typename Ring, typename Event> void DrainInto(Ring& ring, std::vector<Event>& into)
{
    // Each kind is capped. With 65536 notes already held, every further note popped is counted in
    // MonitorDroppedCount and discarded.
    while (into.size() < kMaxCollectedMonitorEvents) {
        std::optional<Event> event = ring.TryPop();
        if (!event)
            return;
        into.push_back(std::move(*event));
    }
    // Full: what the UI thread cannot take in is counted, not kept.
    while (ring.TryPop())
        MonitorDroppedCount.fetch_add(1, std::memory_order_relaxed);
}

// With the collector's mutex held. True when the rings held anything.
bool CollectLocked(Collector& c)
{
    // Taken before draining, because the rings are empty afterwards.
    const bool found = !NoteMonitorQueue().Empty() || !AftertouchMonitorQueue().Empty() ||
                       !ControlChangeMonitorQueue().Empty();
    DrainInto(NoteMonitorQueue(), c.collected.notes);
    DrainInto(AftertouchMonitorQueue(), c.collected.aftertouch);
    DrainInto(ControlChangeMonitorQueue(), c.collected.controllers);
    c.waiting.store(!c.collected.notes.empty() || !c.collected.aftertouch.empty() ||
                        !c.collected.controllers.empty(),
                    std::memory_order_release);
    return found;
}

void CollectorBody()
{
    Tarnwick::Platform::SetCurrentThreadName("Tarnwick Monitor");
    Collector& c = TheCollector();
    std::unique_lock lock(c.mutex);
    while (!c.stopping) {
        const bool found = CollectLocked(c);
        // The lock is released during the wait, so TakeMonitorEvents can run meanwhile. The
        // predicate ends the wait early once stopping is set.
        c.stopWake.wait_for(lock, found ? kCollectInterval : kRestingInterval, [&c] { return c.stopping; });
    }
}

} // namespace

void StartMonitorCollector()
{
    Collector& c = TheCollector();
    if (c.thread.joinable())
        return;
    {
        std::lock_guard lock(c.mutex);
        // Cleared so that a start after a stop runs the loop again.
        c.stopping = false;
    }
    c.thread = std::thread(CollectorBody);
}

void StopMonitorCollector()
{
    Collector& c = TheCollector();
    if (!c.thread.joinable())
        return;
    {
        std::lock_guard lock(c.mutex);
        // Set under the mutex so the waiting thread cannot miss it between its check and its wait.
        c.stopping = true;
    }
    c.stopWake.notify_all();
    c.thread.join();
}

void TakeMonitorEvents(MonitorBatches& batches)
{
    batches.notes.clear();
    batches.aftertouch.clear();
    batches.controllers.clear();
    Collector& c = TheCollector();
    std::lock_guard lock(c.mutex);
    // Rings are drained first, so events still queued follow the earlier collected ones in order.
    CollectLocked(c);
    std::swap(batches.notes, c.collected.notes);
    std::swap(batches.aftertouch, c.collected.aftertouch);
    std::swap(batches.controllers, c.collected.controllers);
    c.waiting.store(false, std::memory_order_release);
}

bool CollectedMonitorEventsWaiting()
{
    return TheCollector().waiting.load(std::memory_order_acquire);
}
