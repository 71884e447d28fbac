#include "ui/frame_requests.h"

#include <algorithm>

#include "model/undo.h"

namespace {

uint64_t RequestedMs = kNoFrameWanted;

} // namespace

void RequestNextFrame()
{
    RequestedMs = 0;
}

void RequestFrameAt(uint64_t atMs)
{
    RequestedMs = std::min(RequestedMs, atMs);
}

void RequestFramesDuringFlash(uint64_t startMs, uint64_t durationMs, uint64_t nowMs)
{
    if (startMs != 0 && nowMs < startMs + durationMs)
        RequestNextFrame();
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
