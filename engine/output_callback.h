#pragma once
#include <cstdint>

struct Port;
struct Route;
struct RouteRuntimeState;

// How a message leaves the engine (the ALSA backend supplies these). Called on
// the worker thread. The callee sends at once for timestamp 0, else at that
// queue tick, reports its own failures, and after each successful send of
// anything but a timing clock stamps the state's activity times.
using OutputCallback = void (*)(const Port& port, const Route& route, RouteRuntimeState& state,
                                uint64_t sourcePortKey, uint64_t outputPortKey, uint64_t words01, uint64_t words23,
                                uint64_t wordCount, uint64_t timestamp);

// How what one message causes is sent: at `timestamp` (0 = now) through
// `callback`. `arrivalNs` is when the message that caused it reached us
// (PianoFeedNowNs's clock; 0 = none: timers and releases, which the piano
// stamps as it is fed), so that the piano keeps the notes' spacing however
// late they were routed.
struct SendContext {
    uint64_t timestamp = 0;
    uint64_t arrivalNs = 0;
    OutputCallback callback = nullptr;
};

// The same, sent at another time.
inline SendContext SendAt(const SendContext& send, uint64_t timestamp)
{
    SendContext at = send;
    at.timestamp = timestamp;
    return at;
}
