/*
 * Holds one process-wide piano event feed. Pushers stamp events that have no time with the
 * monotonic clock, and a full ring only counts a drop. SetPianoFeed queues a release-all event
 * when an open feed stays open but moves to another route.
 */
#include "core/piano_events.h"

#include <time.h>

PianoFeed& GetPianoFeed()
{
    // The feed is never deleted, so it outlives static destruction.
    static PianoFeed* const feed = new PianoFeed();
    return *feed;
}

uint64_t PianoFeedNowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

void PushPianoEvent(PianoFeed& feed, PianoEvent event)
{
    if (event.timeNs == 0)
        event.timeNs = PianoFeedNowNs();
    if (!feed.ring.TryPush(event))
        feed.dropped.fetch_add(1, std::memory_order_relaxed);
}

void SetPianoFeed(PianoFeed& feed, bool open, uint64_t routeId)
{
    const bool wasOpen = feed.open.load(std::memory_order_relaxed);
    const uint64_t old = feed.route.exchange(routeId, std::memory_order_relaxed);
    if (wasOpen && open && old != routeId)
        PushPianoEvent(feed, PianoEvent{0, PianoEvent_ReleaseAll, 0, 0, 0.0f});
    feed.open.store(open, std::memory_order_release);
}
