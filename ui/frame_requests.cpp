/*
 * Requests fold into one shared earliest time, which each request can only lower and
 * TakeRequestedFrameMs hands back and resets. Separately, each route's reported indicators are
 * gathered into one entry per route, merged by bitwise or.
 */
#include "ui/frame_requests.h"

#include <algorithm>
#include <chrono>

#include "model/undo.h"

namespace {

uint64_t RequestedMs = kNoFrameWanted;
std::vector<ShownRouteIndicators> ShownIndicators;

} // namespace

void RequestNextFrame()
{
    RequestedMs = 0;
}

void RequestFrameAt(uint64_t atMs)
{
    // The minimum keeps the earliest request, so a 0 from RequestNextFrame beats any later time.
    RequestedMs = std::min(RequestedMs, atMs);
}

void RequestActivityFrame()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    RequestFrameAt(static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) +
                   kActivityFrameMs);
}

void RequestFramesDuringFlash(uint64_t startMs, uint64_t durationMs, uint64_t nowMs)
{
    // startMs 0 means the flash never started.
    if (startMs != 0 && nowMs < startMs + durationMs)
        RequestFrameAt(nowMs + kActivityFrameMs);
}

void RequestFrameForPendingUndo(int64_t pendingSinceMs)
{
    if (pendingSinceMs > 0)
        RequestFrameAt(static_cast<uint64_t>(pendingSinceMs + kUndoRecordDelayMs + 1));
}

uint64_t TakeRequestedFrameMs()
{
    const uint64_t requested = RequestedMs;
    RequestedMs = kNoFrameWanted;
    return requested;
}

void NoteRouteIndicatorsShown(uint64_t routeId, uint8_t indicators)
{
    for (ShownRouteIndicators& shown : ShownIndicators)
        if (shown.routeId == routeId) {
            shown.indicators |= indicators;
            return;
        }
    ShownIndicators.push_back({routeId, indicators});
}

void TakeShownRouteIndicators(std::vector<ShownRouteIndicators>& into)
{
    // Swapped, so both lists keep their room from frame to frame.
    into.swap(ShownIndicators);
    // After the swap this holds the caller's old entries, which are dropped.
    ShownIndicators.clear();
}
