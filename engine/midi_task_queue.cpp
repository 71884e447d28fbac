// The task queue and the backend worker.
//
// Call flow of one event: a producer (input thread, UI thread) pushes a
// MidiTask → the worker pass pops up to 256 tasks → Dispatch →
// Midi::ProcessMidiEvent (route_processing.cpp) → Midi::SendToOutputPort
// (output_path.cpp) → modifier chains → the task's output callback.
//
// Sections: queue push, pop and dispatch, worker pass, worker lifecycle.
#include "engine/midi_task_queue.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include "core/log.h"
#include "core/platform/platform.h"
#include "core/platform/realtime.h"
#include "engine/processor_instances.h"
#include "engine/route_processing.h"
#include "engine/route_runtime_state.h"
#include "engine/timers.h"

namespace {

constexpr const char* kQueueFullMessage = "MIDI processing queue is full; MIDI events may be dropped.";
constexpr int64_t kPublicationIntervalNs = 16'000'000;
constexpr std::chrono::nanoseconds kSpinAfterTraffic{20'000};

std::atomic<bool> WorkerRunning{false};
std::thread WorkerThread;
std::mutex WorkerLifecycleMutex; // Start and Stop from different threads must not race on the thread object

uint64_t SteadyNowNs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// The one way into the queue: push(ring) pushes up to `wanted` tasks and
// says how many went in; the worker is woken once for all of them.
template <typename Push> size_t AdmitTasks(MidiTaskQueue& queue, size_t wanted, Push push)
{
    // Sequentially consistent on purpose: the stop clears accepting and then
    // running, the worker reads running and then producersInFlight; a push
    // either sees the stop or is counted before the worker's last look.
    if (wanted == 0 || !queue.accepting.load())
        return 0;
    queue.producersInFlight.fetch_add(1);
    if (!queue.accepting.load()) {
        queue.producersInFlight.fetch_sub(1, std::memory_order_release);
        return 0;
    }
    const size_t taken = push(queue.ring);
    // One count per task, released only once every task is visible in its cell.
    if (taken > 0)
        queue.semaphore.Release(static_cast<std::ptrdiff_t>(taken));
    queue.producersInFlight.fetch_sub(1, std::memory_order_release);
    // Drop the newest tasks, never an older one: the player hears the earlier notes.
    if (taken < wanted && !queue.queueFullWarned.exchange(true))
        LogWarning(kQueueFullMessage);
    return taken;
}

template <typename Task> bool PushTask(MidiTaskQueue& queue, Task&& task)
{
    return AdmitTasks(queue, 1, [&](auto& ring) -> size_t { return ring.TryPush(std::forward<Task>(task)) ? 1 : 0; }) ==
           1;
}

} // namespace

// ---------------------------------------------------------------------------
// [SECTION] Queue push

MidiTaskQueue& GetMidiTaskQueue()
{
    static MidiTaskQueue* const queue = new MidiTaskQueue(); // never destroyed: producers may outlive statics
    return *queue;
}

bool MidiTaskQueue::TryPush(const MidiTask& task)
{
    return PushTask(*this, task);
}

bool MidiTaskQueue::TryPush(MidiTask&& task)
{
    return PushTask(*this, std::move(task));
}

void Midi::EnqueueMidiEvent(uint64_t sourcePortHash, uint64_t words01, uint64_t words23, uint64_t wordCount,
                            bool fromInput, OutputCallback callback)
{
    // Route(NoId) draws no random id: this runs on the input thread per event.
    MidiTask task;
    task.kind = MidiTaskKind::MidiEvent;
    task.sourcePortHash = sourcePortHash;
    task.words01 = words01;
    task.words23 = words23;
    task.wordCount = wordCount;
    task.fromInput = fromInput;
    task.callback = callback;
    GetMidiTaskQueue().TryPush(std::move(task));
}

size_t Midi::EnqueueMidiEvents(const uint64_t* sourcePortHashes, const uint32_t* words, size_t count,
                               bool fromInput, OutputCallback callback)
{
    // One task object reused for the whole batch: Route(NoId) draws no random
    // id, and only the event fields change from one to the next.
    MidiTask task;
    task.kind = MidiTaskKind::MidiEvent;
    task.wordCount = 1;
    task.fromInput = fromInput;
    task.callback = callback;
    return AdmitTasks(GetMidiTaskQueue(), count, [&](auto& ring) {
        size_t taken = 0;
        for (; taken < count; ++taken) {
            task.sourcePortHash = sourcePortHashes[taken];
            task.words01 = words[taken];
            if (!ring.TryPush(task))
                break;
        }
        return taken;
    });
}

bool Midi::EnqueueEndpointGone(uint64_t endpointIdHash)
{
    MidiTask task;
    task.kind = MidiTaskKind::EndpointGone;
    task.sourcePortHash = endpointIdHash;
    return GetMidiTaskQueue().TryPush(std::move(task));
}

void Midi::EnqueueRouteOutput(const Route& route, uint64_t outputPortKey, uint64_t words01, uint64_t words23)
{
    MidiTask task;
    task.kind = MidiTaskKind::RouteOutput;
    task.route = route;
    task.outputPortKey = outputPortKey;
    task.words01 = words01;
    task.words23 = words23;
    GetMidiTaskQueue().TryPush(std::move(task));
}

// ---------------------------------------------------------------------------
// [SECTION] Pop and dispatch

namespace {

void Dispatch(const MidiTask& task)
{
    switch (task.kind) {
    case MidiTaskKind::RouteOutput:
        Midi::SendToRouteOutput(task.route, task.outputPortKey, task.words01, task.words23);
        break;
    case MidiTaskKind::StopProcessor:
        Midi::StopProcessorInstance(task.route, task.processorId);
        break;
    case MidiTaskKind::EndpointGone:
        Midi::ReleaseNotesOfVanishedEndpoint(task.sourcePortHash);
        break;
    case MidiTaskKind::MidiEvent:
        if (task.callback != nullptr)
            Midi::ProcessMidiEvent(task.sourcePortHash, task.words01, task.words23, task.wordCount, task.timestamp,
                                   task.routeFilter, task.fromInput, task.callback);
        break;
    default:
        break;
    }
}

// The worker's one reusable slot: popping moves into it, so the plain path
// constructs no task per pop.
std::optional<MidiTask>& PoppedTask()
{
    static std::optional<MidiTask> slot;
    return slot;
}

// A held semaphore count means some producer has published a task at or
// after our position, so every position up to it has been claimed; the cell
// at our position may still be being written by a slower producer. Wait for
// it rather than give the count up, or the later task would be stranded
// without a count. A yield lets nobody of lower priority run while the
// worker is real-time: should the writer be a normal thread it preempted on
// this core, short sleeps let it finish.
void PopHeldTaskAndDispatch()
{
    MidiTaskQueue& queue = GetMidiTaskQueue();
    std::optional<MidiTask>& slot = PoppedTask();
    for (int spins = 0; !queue.ring.TryPopInto(slot); ++spins) {
        if (spins >= 1024)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        else if (spins >= 64)
            std::this_thread::yield();
    }
    queue.queueFullWarned.store(false);
    Dispatch(*slot);
}

} // namespace

bool Midi::TryPopAndProcessTask()
{
    if (!GetMidiTaskQueue().semaphore.TryAcquire())
        return false;
    PopHeldTaskAndDispatch();
    return true;
}

bool Midi::PopAndProcessTask(bool alreadyAcquired)
{
    if (!alreadyAcquired && !GetMidiTaskQueue().semaphore.TryAcquire())
        return false;
    PopHeldTaskAndDispatch();
    return true;
}

// ---------------------------------------------------------------------------
// [SECTION] Worker pass

namespace {

std::atomic<void (*)()> BatchBegin{nullptr};
std::atomic<void (*)()> BatchEnd{nullptr};

// Brackets one batch with the output backend's hooks, read once so that a
// batch always ends with the hook it began with.
struct BatchScope {
    void (*end)() = nullptr;
    BatchScope()
    {
        void (*begin)() = BatchBegin.load(std::memory_order_acquire);
        end = BatchEnd.load(std::memory_order_acquire);
        if (begin != nullptr && end != nullptr)
            begin();
        else
            end = nullptr;
    }
    ~BatchScope()
    {
        if (end != nullptr)
            end();
    }
};

} // namespace

void Midi::SetWorkerBatchHooks(void (*begin)(), void (*end)())
{
    BatchEnd.store(end, std::memory_order_release);
    BatchBegin.store(begin, std::memory_order_release);
}

Midi::WorkerPassResult Midi::RunWorkerPass(WorkerPassState& pass)
{
    WorkerPassResult result;
    double timerWaitMs = 0.0;
    {
        BatchScope batch;
        while (result.tasksRun < kMaxTasksPerWorkerPass && TryPopAndProcessTask())
            ++result.tasksRun;
        uint64_t now = SteadyNowNs();
        timerWaitMs = (pass.tickTimers != nullptr ? pass.tickTimers : &Midi::TickTimers)(now / 1e6);
    }

    uint64_t now = SteadyNowNs();
    if (now - pass.lastPublicationNs > static_cast<uint64_t>(kPublicationIntervalNs - 1)) {
        (pass.publishUiState != nullptr ? pass.publishUiState : &Midi::PublishRouteUiState)();
        pass.lastPublicationNs = now;
    }
    const bool trafficFlowing = pass.ranTasks;
    pass.ranTasks = result.tasksRun > 0;
    if (result.tasksRun > 0)
        return result;

    double untilPublicationMs =
        static_cast<double>(static_cast<int64_t>(pass.lastPublicationNs + kPublicationIntervalNs) -
                            static_cast<int64_t>(now)) /
        1e6;
    double waitMs = std::min(timerWaitMs, std::max(untilPublicationMs, 1.0));
    if (!(waitMs > 0.0)) // also NaN from a broken timer
        waitMs = 1.0;
    result.waited = true;
    auto waitFor = std::chrono::duration<double, std::milli>(waitMs);
    // Right after traffic the next task is likely microseconds away: poll for it a moment before sleeping.
    const std::chrono::nanoseconds spin = trafficFlowing ? kSpinAfterTraffic : std::chrono::nanoseconds{0};
    if (GetMidiTaskQueue().semaphore.TryAcquireFor(std::chrono::duration_cast<std::chrono::nanoseconds>(waitFor),
                                                   spin)) {
        // The rest of what woke us runs in the same batch, with one output drain.
        BatchScope batch;
        result.ranAfterWait = PopAndProcessTask(true);
        for (int n = 1; n < kMaxTasksPerWorkerPass && TryPopAndProcessTask(); ++n) {
        }
    }
    return result;
}

// ---------------------------------------------------------------------------
// [SECTION] Worker lifecycle

namespace {

void WorkerBody()
{
    Tarnwick::Platform::SetCurrentThreadName("Tarnwick MIDI");
    Tarnwick::Platform::RaiseCurrentThreadPriority();
    Tarnwick::Platform::MakeCurrentThreadRealtime("The MIDI worker");
    MidiTaskQueue& queue = GetMidiTaskQueue();
    Midi::WorkerPassState pass;
    pass.lastPublicationNs = SteadyNowNs();
    for (;;) {
        if (!WorkerRunning.load() && queue.producersInFlight.load() == 0) {
            // Every accepted push has now released its count; run them all.
            {
                BatchScope batch;
                while (Midi::TryPopAndProcessTask()) {
                }
            }
            Midi::ReleaseAllSoundingNotes();
            Midi::PublishRouteUiState();
            return;
        }
        Midi::RunWorkerPass(pass);
        Tarnwick::Platform::RestIfBusyTooLong();
    }
}

} // namespace

void Midi::StartBackendWorker()
{
    std::lock_guard lock(WorkerLifecycleMutex);
    if (WorkerRunning.exchange(true))
        return;
    GetMidiTaskQueue().accepting.store(true);
    WorkerThread = std::thread(WorkerBody);
}

void Midi::StopBackendWorker()
{
    std::lock_guard lock(WorkerLifecycleMutex);
    GetMidiTaskQueue().accepting.store(false);
    bool wasRunning = WorkerRunning.exchange(false);
    // A sleeping worker notices the stop within one wait (at most 16 ms).
    if (wasRunning && WorkerThread.joinable())
        WorkerThread.join();
}

bool Midi::IsBackendWorkerRunning()
{
    return WorkerRunning.load();
}
