#pragma once
#include <atomic>
#include <cstdint>

#include "core/bounded_mpmc_ring.h"
#include "core/waking_semaphore.h"
#include "engine/output_callback.h"
#include "model/route.h"

// The one road into the engine: every thread hands the backend worker work as
// MidiTasks through one bounded lock-free queue; the worker is its only
// consumer. The engine's runtime state belongs to the worker, except that the
// input thread may take it for one batch of what it read while the worker is
// idle (RouteMidiEvents).

enum class MidiTaskKind : uint8_t {
    MidiEvent = 0,     // run a message through the routes
    RouteOutput = 1,   // send one message to one output of a given route
    StopProcessor = 2, // stop and remove one processor instance of a route
    EndpointGone = 3,  // release what came from endpoint sourcePortHash, drop what sounds there
    WakeWorker = 4,    // nothing: the worker looks at its timers again
};

struct MidiTask {
    MidiTaskKind kind = MidiTaskKind::MidiEvent;
    uint64_t sourcePortHash = 0;             // endpoint id hash of the source port
    uint64_t words01 = 0;
    uint64_t words23 = 0;
    uint64_t wordCount = 0;
    uint64_t timestamp = 0;                  // 0 = now
    uint64_t arrivalNs = 0;                  // MidiEvent: when it reached us (steady); 0 = unknown
    uint64_t routeFilter = ~uint64_t{0};     // -1 = every route
    bool fromInput = true;
    OutputCallback callback = nullptr;       // a MidiEvent without one is dropped
    Route route{Route::NoId{}};              // RouteOutput, StopProcessor
    uint64_t outputPortKey = ~uint64_t{0};   // RouteOutput
    uint64_t processorId = ~uint64_t{0};     // StopProcessor
};

inline constexpr size_t kMidiTaskQueueCapacity = 4096;
inline constexpr int kMaxTasksPerWorkerPass = 256;

struct MidiTaskQueue {
    BoundedMpmcRing<MidiTask, kMidiTaskQueueCapacity> ring;
    WakingSemaphore semaphore;               // one count per queued task
    std::atomic<bool> accepting{true};
    std::atomic<int32_t> producersInFlight{0};
    std::atomic<bool> queueFullWarned{false}; // until the worker finds the queue empty

    // Any thread; never blocks. False when the task was not taken (stopped
    // queue, or full: then the warning is logged once per overflow episode).
    bool TryPush(const MidiTask& task);
    bool TryPush(MidiTask&& task);
};

MidiTaskQueue& GetMidiTaskQueue();

namespace Midi {

// A MidiEvent for every route, timestamp 0. Input thread and UI thread.
void EnqueueMidiEvent(uint64_t sourcePortHash, uint64_t words01, uint64_t words23, uint64_t wordCount,
                      bool fromInput, OutputCallback callback);
// Many MidiEvents from one source each (sourcePortHashes[i], words01s[i] as a
// MIDI 1.0 word, arrivalNs[i] when it reached us if known), handed over as one
// batch: the worker is woken once. Input thread. The number taken; the rest
// were dropped as by a full queue.
size_t EnqueueMidiEvents(const uint64_t* sourcePortHashes, const uint32_t* words, size_t count, bool fromInput,
                         OutputCallback callback, const uint64_t* arrivalNs = nullptr);
// Input thread: runs the events through the routes on the calling thread
// when the worker is idle and nothing waits in the queue (no wake-up stands
// between reading and sending), sends what they made, then ticks the timers;
// otherwise queues them as EnqueueMidiEvents does. Routing that takes over a
// millisecond hands the rest to the queue, so the caller goes back to reading.
// Returns how many were taken.
size_t RouteMidiEvents(const uint64_t* sourcePortHashes, const uint32_t* words, size_t count, bool fromInput,
                       OutputCallback callback, const uint64_t* arrivalNs = nullptr);
// An EndpointGone task: the sequencer said endpoint `endpointIdHash` left.
// Input thread. False when the queue did not take it.
bool EnqueueEndpointGone(uint64_t endpointIdHash);
// A RouteOutput task with a copy of the route. UI thread (route triggers).
void EnqueueRouteOutput(const Route& route, uint64_t outputPortKey, uint64_t words01, uint64_t words23);

// Worker side. One non-blocking try-acquire; on success pops one task and
// dispatches it. True when a task ran.
bool TryPopAndProcessTask();
// With alreadyAcquired false, first one try-acquire (returns at once on failure).
bool PopAndProcessTask(bool alreadyAcquired);

// The output backend's hooks around every batch the engine runs (the tasks of
// one worker pass, or what the input thread routes itself) and around every
// timer tick: what the batch sends may be gathered and let out at its end,
// with one lock and one drain. Set before the worker starts; null clears them.
void SetWorkerBatchHooks(void (*begin)(), void (*end)());

void StartBackendWorker();
// Returns once every accepted task has run and the thread has ended.
void StopBackendWorker();
// An ending's stop, which may come while the start-up is still under way on
// another thread: the worker is stopped as above and never starts again.
// Within the ending's time (core/ending_clock.h): false when the worker did
// not end by then, and its notes may still sound.
bool EndBackendWorker();
bool IsBackendWorkerRunning();

// Handler of RouteOutput tasks: sends one message to one of the route copy's
// outputs through the engine output callback, with no modifier, processor or
// monitor involved.
void SendToRouteOutput(const Route& route, uint64_t outputPortKey, uint64_t words01, uint64_t words23);

// One pass of the worker loop (tasks, timers, publication, wait), exposed so tests can drive it on their own
// thread. The hooks default to the engine's own timers and publication.
struct WorkerPassState {
    uint64_t lastPublicationNs = 0;
    bool ranTasks = false; // the last pass ran tasks: traffic is flowing
    double (*tickTimers)(double nowMs) = nullptr;  // null = Midi::TickTimers
    void (*publishUiState)() = nullptr;            // null = Midi::PublishRouteUiState
};
struct WorkerPassResult {
    int tasksRun = 0;      // tasks run before the timers
    bool waited = false;   // the pass ran no task and waited on the semaphore
    bool ranAfterWait = false;
};
WorkerPassResult RunWorkerPass(WorkerPassState& state);

} // namespace Midi
