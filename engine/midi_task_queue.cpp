// The task queue and the backend worker.
//
// Call flow of one event: a producer (input thread, UI thread) pushes a
// MidiTask → the worker pass pops up to 256 tasks → Dispatch →
// Midi::ProcessMidiEvent (route_processing.cpp) → Midi::SendToOutputPort
// (output_path.cpp) → modifier chains → the task's output callback. While the
// worker idles, the input thread calls Midi::ProcessMidiEvent itself
// (RouteMidiEvents) and pushes nothing, unless routing takes it so long that
// it hands the rest to the worker.
//
// Sections: queue push, pop and dispatch, worker pass, worker lifecycle.
#include "engine/midi_task_queue.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include "core/ending_clock.h"
#include "core/log.h"
#include "core/platform/platform.h"
#include "core/platform/realtime.h"
#include "engine/lua_script.h"
#include "engine/processor_instances.h"
#include "engine/route_processing.h"
#include "engine/route_runtime_state.h"
#include "engine/timers.h"

namespace {

constexpr const char* kQueueFullMessage = "MIDI processing queue is full; MIDI events may be dropped.";
constexpr int64_t kPublicationIntervalNs = 16'000'000;
constexpr std::chrono::nanoseconds kSpinAfterTraffic{20'000};
// How long the input thread routes what it read before it hands the rest to
// the worker and reads again. Meanwhile only the kernel's pool holds what
// arrives, and an overflowing pool throws away all it holds.
constexpr uint64_t kInlineRoutingBoundNs = 1'000'000;

std::atomic<bool> WorkerRunning{false};
std::thread WorkerThread;
ThreadEnd WorkerEnd;
// Start and Stop from different threads must not race on the thread object.
// Timed: an ending must not wait for good on a stop that waits on a stuck worker.
std::timed_mutex WorkerLifecycleMutex;
bool WorkerEnded = false;        // under WorkerLifecycleMutex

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
                               bool fromInput, OutputCallback callback, const uint64_t* arrivalNs)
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
            task.arrivalNs = arrivalNs != nullptr ? arrivalNs[taken] : 0;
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
            Midi::ProcessMidiEvent({task.sourcePortHash,
                                    {task.words01, task.words23, task.wordCount},
                                    task.routeFilter,
                                    task.fromInput,
                                    {task.timestamp, task.arrivalNs, task.callback}});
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

// The engine's runtime state has one owner at a time: the worker for each of
// its batches, or the input thread when it finds the worker idle and routes
// what it just read itself, saving the wake-up between reading and sending.
std::mutex EngineOwner;
// Steady ns at which the sleeping worker next ticks its timers; 0 while it is
// awake (it ticks them before it sleeps again).
std::atomic<uint64_t> WorkerTickAtNs{0};

struct EngineTurn {
    std::unique_lock<std::mutex> lock;
    explicit EngineTurn(bool onlyIfFree = false) : lock(EngineOwner, std::defer_lock)
    {
        if (onlyIfFree)
            lock.try_lock();
        else
            lock.lock();
        if (lock.owns_lock())
            UseEngineLuaScripts(true);
    }
    ~EngineTurn()
    {
        if (lock.owns_lock())
            UseEngineLuaScripts(false);
    }
    bool Held() const { return lock.owns_lock(); }
};

// The ms until the timers must tick again; `tick` null = the engine's own.
double TickTimersNow(double (*tick)(double nowMs))
{
    return (tick != nullptr ? tick : &Midi::TickTimers)(SteadyNowNs() / 1e6);
}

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

// Runs `route` in one output batch and lets it out, then ticks the timers
// (`tick` null = the engine's own) in a batch of their own: what was routed
// never waits for the pass over every route's timers. The ms until the
// timers must tick again.
template <typename Run> double RouteThenTickTimers(Run route, double (*tick)(double nowMs))
{
    {
        BatchScope batch;
        route();
    }
    BatchScope batch;
    return TickTimersNow(tick);
}

} // namespace

void Midi::SetWorkerBatchHooks(void (*begin)(), void (*end)())
{
    BatchEnd.store(end, std::memory_order_release);
    BatchBegin.store(begin, std::memory_order_release);
}

Midi::WorkerPassResult Midi::RunWorkerPass(WorkerPassState& pass)
{
    WorkerPassResult result;
    std::chrono::nanoseconds waitFor{};
    std::chrono::nanoseconds spin{};
    {
        EngineTurn turn;
        const double timerWaitMs = RouteThenTickTimers(
            [&] {
                // A pass can take long where each task does (a script, a cold
                // start under load): rest between tasks when it is due.
                while (result.tasksRun < kMaxTasksPerWorkerPass && TryPopAndProcessTask()) {
                    ++result.tasksRun;
                    Tarnwick::Platform::RestIfBusyTooLong();
                }
            },
            pass.tickTimers);

        uint64_t now = SteadyNowNs();
        if (now - pass.lastPublicationNs > static_cast<uint64_t>(kPublicationIntervalNs - 1)) {
            (pass.publishUiState != nullptr ? pass.publishUiState : &Midi::PublishRouteUiState)();
            pass.lastPublicationNs = now;
        }
        const bool trafficFlowing = pass.ranTasks;
        pass.ranTasks = result.tasksRun > 0;
        if (result.tasksRun > 0)
            return result;
        // The queue is empty: a flood that fills it again is a new episode,
        // told again. Under a flood that goes on, a pop now and then is not.
        GetMidiTaskQueue().queueFullWarned.store(false, std::memory_order_relaxed);

        double untilPublicationMs =
            static_cast<double>(static_cast<int64_t>(pass.lastPublicationNs + kPublicationIntervalNs) -
                                static_cast<int64_t>(now)) /
            1e6;
        double waitMs = std::min(timerWaitMs, std::max(untilPublicationMs, 1.0));
        if (!(waitMs > 0.0)) // also NaN from a broken timer
            waitMs = 1.0;
        waitFor = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double, std::milli>(waitMs));
        WorkerTickAtNs.store(now + static_cast<uint64_t>(waitFor.count()));
        // Right after traffic the next task is likely microseconds away: poll for it a moment before sleeping.
        spin = trafficFlowing ? kSpinAfterTraffic : std::chrono::nanoseconds{0};
    }
    result.waited = true;
    const bool woken = GetMidiTaskQueue().semaphore.TryAcquireFor(waitFor, spin);
    WorkerTickAtNs.store(0);
    if (woken) {
        // The rest of what woke us runs in the same batch, with one output drain.
        EngineTurn turn;
        BatchScope batch;
        result.ranAfterWait = PopAndProcessTask(true);
        for (int n = 1; n < kMaxTasksPerWorkerPass && TryPopAndProcessTask(); ++n)
            Tarnwick::Platform::RestIfBusyTooLong();
    }
    return result;
}

size_t Midi::RouteMidiEvents(const uint64_t* sourcePortHashes, const uint32_t* words, size_t count, bool fromInput,
                             OutputCallback callback, const uint64_t* arrivalNs)
{
    if (count == 0)
        return 0;
    MidiTaskQueue& queue = GetMidiTaskQueue();
    size_t taken = 0;
    double timerWaitMs = 0.0;
    {
        EngineTurn turn(true);
        // Anything queued goes first, so these would overtake it: queue them
        // behind it. That includes a task another thread has claimed a cell
        // for and is still writing: its cell hides any task behind it from a
        // look at the head alone. Before the worker starts and once it stops,
        // the queue holds them.
        if (!turn.Held() || !WorkerRunning.load() || !queue.accepting.load() || !queue.ring.Drained())
            return EnqueueMidiEvents(sourcePortHashes, words, count, fromInput, callback, arrivalNs);
        // The timers tick too: what these start (an arpeggio, a gate) may be
        // due before the worker looks again.
        const uint64_t startNs = count > 1 ? SteadyNowNs() : 0;
        timerWaitMs = RouteThenTickTimers(
            [&] {
                IncomingMessage incoming;
                incoming.fromInput = fromInput;
                incoming.send.callback = callback;
                for (;;) {
                    incoming.sourcePortHash = sourcePortHashes[taken];
                    incoming.message.words01 = words[taken];
                    incoming.send.arrivalNs = arrivalNs != nullptr ? arrivalNs[taken] : 0;
                    Midi::ProcessMidiEvent(incoming);
                    if (++taken == count || SteadyNowNs() - startNs > kInlineRoutingBoundNs)
                        break;
                }
            },
            nullptr);
        // A slow route (a script may take milliseconds a message) must not
        // keep us from reading: the worker takes the rest.
        if (taken < count)
            taken += EnqueueMidiEvents(sourcePortHashes + taken, words + taken, count - taken, fromInput, callback,
                                       arrivalNs != nullptr ? arrivalNs + taken : nullptr);
    }
    const uint64_t tickAt = WorkerTickAtNs.load();
    if (tickAt != 0 && timerWaitMs * 1e6 < static_cast<double>(tickAt - std::min(tickAt, SteadyNowNs()))) {
        MidiTask wake;
        wake.kind = MidiTaskKind::WakeWorker;
        queue.TryPush(std::move(wake));
    }
    return taken;
}

// ---------------------------------------------------------------------------
// [SECTION] Worker lifecycle

namespace {

void WorkerBody()
{
    ThreadEnd::OnExit ended{WorkerEnd};
    Tarnwick::Platform::SetCurrentThreadName("Tarnwick MIDI");
    Tarnwick::Platform::RaiseCurrentThreadPriority();
    Tarnwick::Platform::MakeCurrentThreadRealtime("The MIDI worker");
    MidiTaskQueue& queue = GetMidiTaskQueue();
    Midi::WorkerPassState pass;
    pass.lastPublicationNs = SteadyNowNs();
    for (;;) {
        if (!WorkerRunning.load() && queue.producersInFlight.load() == 0) {
            // Every accepted push has now released its count; run them all.
            EngineTurn turn;
            {
                BatchScope batch;
                while (Midi::TryPopAndProcessTask()) {
                }
            }
            Midi::ReleaseAllSoundingNotes();
            Midi::PublishRouteUiState();
            ClearLuaScriptCache();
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
    if (WorkerEnded || WorkerRunning.exchange(true))
        return;
    GetMidiTaskQueue().accepting.store(true);
    WorkerEnd.Reset();
    WorkerThread = std::thread(WorkerBody);
}

namespace {

constexpr const char* kWorkerName = "the MIDI worker";
// It ends within one wait (16 ms) when it answers at all.
constexpr int kWorkerEndLimitMs = 700;

// Within an ending's time when one runs (core/ending_clock.h).
bool LockLifecycle(std::unique_lock<std::timed_mutex>& lock)
{
    const int waitMs = EndingWaitMs(kWorkerEndLimitMs);
    if (waitMs < 0)
        lock.lock();
    else if (!lock.try_lock_for(std::chrono::milliseconds(waitMs)))
        NoteDidNotAnswer(kWorkerName);
    return lock.owns_lock();
}

bool StopWorker(bool forGood)
{
    std::unique_lock lock(WorkerLifecycleMutex, std::defer_lock);
    if (!LockLifecycle(lock))
        return false;
    WorkerEnded = WorkerEnded || forGood;
    GetMidiTaskQueue().accepting.store(false);
    bool wasRunning = WorkerRunning.exchange(false);
    // A sleeping worker notices the stop within one wait (at most 16 ms).
    return !wasRunning || JoinWithinEnding(WorkerThread, WorkerEnd, kWorkerName, kWorkerEndLimitMs);
}

} // namespace

void Midi::StopBackendWorker()
{
    StopWorker(false);
}

bool Midi::EndBackendWorker()
{
    return StopWorker(true);
}

bool Midi::IsBackendWorkerRunning()
{
    return WorkerRunning.load();
}
