#include "app/frame_pacing.h"

#include <algorithm>
#include <limits>

#include "ui/frame_requests.h"

namespace {

constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

} // namespace

void NoteInput(FramePacing& pacing, uint64_t nowMs)
{
    pacing.settleFrames = kSettleFrames;
    pacing.settleUntilMs = nowMs + kSettleMs;
}

void NoteShownChange(FramePacing& pacing)
{
    pacing.changed = true;
}

void NoteActivityChange(FramePacing& pacing)
{
    pacing.activityChanged = true;
}

void NoteFrameDrawn(FramePacing& pacing, uint64_t startMs, uint64_t endMs, uint64_t requestedMs)
{
    pacing.settleFrames = std::max(pacing.settleFrames - 1, 0);
    if (pacing.settleUntilMs == 0)
        pacing.settleUntilMs = startMs + kSettleMs;
    pacing.changed = false;
    pacing.activityChanged = false;
    pacing.requestedMs = requestedMs;
    pacing.lastStartMs = startMs;
    pacing.lastEndMs = std::max(endMs, startMs);
}

uint64_t NextFrameDueMs(const FramePacing& pacing, uint64_t nowMs)
{
    // Input: at once, frame after frame, as before (the frame paces itself).
    if (pacing.settleFrames > 0 || pacing.settleUntilMs == 0 || nowMs < pacing.settleUntilMs)
        return nowMs;
    uint64_t wanted = pacing.changed ? 0 : pacing.requestedMs;
    if (pacing.activityChanged)
        wanted = std::min(wanted, pacing.lastStartMs + kActivityFrameMs);
    if (wanted == kNever)
        return kNever;
    // Anything else: not sooner than ~60 a second after the last frame's
    // start, nor sooner after its end than twice what it took to draw.
    const uint64_t spent = pacing.lastEndMs - pacing.lastStartMs;
    return std::max({wanted, pacing.lastStartMs + kUnaskedFrameMs, pacing.lastEndMs + kUnaskedRestFactor * spent});
}

uint32_t IdleWaitMs(const FramePacing& pacing, uint64_t nowMs)
{
    const uint64_t due = NextFrameDueMs(pacing, nowMs);
    if (due <= nowMs)
        return 0;
    return static_cast<uint32_t>(std::min(due - nowMs, kPumpIntervalMs));
}
