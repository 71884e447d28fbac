#include "engine_fixture.h"

#include <dirent.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <fstream>
#include <semaphore>
#include <string>
#include <thread>

#include "core/log.h"
#include "core/platform/realtime.h"
#include "engine/midi_task_queue.h"
#include "engine/timers.h"
#include "tests/support/realtime.h"
#include "tests/support/wait_for.h"

using namespace EngineTest;

namespace {

constexpr uint64_t kIn = 100;
constexpr uint64_t kInHash = 0xBEE;
constexpr uint64_t kOut = 201;
constexpr const char* kQueueFull = "MIDI processing queue is full; MIDI events may be dropped.";

// Pitch bend: reaches the output once per task and feeds no monitor ring.
uint64_t Bend(uint8_t lsb)
{
    return Midi1Words(MidiStatus_PitchBend, 0, lsb, 64);
}

void Push(uint8_t lsb = 0)
{
    Midi::EnqueueMidiEvent(kInHash, Bend(lsb), 0, 1, true, &RecordingCallback);
}

size_t CountLogged(const char* text)
{
    size_t n = 0;
    while (auto record = LogQueue().TryPop())
        if (record->message == text)
            ++n;
    return n;
}

void DrainTaskQueue()
{
    while (Midi::TryPopAndProcessTask()) {
    }
}

std::binary_semaphore& Signal()
{
    static std::binary_semaphore signal{0};
    return signal;
}
std::string& SeenThreadName()
{
    static std::string name;
    return name;
}
void SignallingCallback(const Port&, const Route&, RouteRuntimeState&, uint64_t, uint64_t, uint64_t, uint64_t,
                        uint64_t, uint64_t)
{
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    SeenThreadName() = name;
    Signal().release();
}

int CountThreadsNamed(const std::string& name)
{
    int count = 0;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr)
        return -1;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string line;
        std::getline(comm, line);
        if (line == name)
            ++count;
    }
    closedir(dir);
    return count;
}

struct TaskQueueTest : EngineFixture {
    void SetUp() override
    {
        EngineFixture::SetUp();
        Midi::StopBackendWorker();
        GetMidiTaskQueue().accepting.store(true); // as before the first start
        DrainTaskQueue();
        GetMidiTaskQueue().queueFullWarned.store(false); // a flood in an earlier test may have left it set
        TakeSent();
        SentCount().store(0);
        CountLogged("");
        Publish({InputPort(kIn, kInHash), OutputPort(kOut)}, {MakeRoute(1, {kIn}, {kOut})});
    }
    void TearDown() override
    {
        Midi::StopBackendWorker();
        GetMidiTaskQueue().accepting.store(true);
        DrainTaskQueue();
        EngineFixture::TearDown();
    }
};

} // namespace

TEST_F(TaskQueueTest, FullQueueDropsTheNewTaskAndWarnsOncePerEpisode)
{
    MidiTaskQueue& queue = GetMidiTaskQueue();
    MidiTask task;
    for (size_t i = 0; i < kMidiTaskQueueCapacity; ++i)
        ASSERT_TRUE(queue.TryPush(task)) << i;
    EXPECT_FALSE(queue.TryPush(task)) << "the 4097th push is dropped";
    EXPECT_FALSE(queue.TryPush(task));
    EXPECT_EQ(CountLogged(kQueueFull), 1u);

    ASSERT_TRUE(Midi::TryPopAndProcessTask());
    EXPECT_TRUE(queue.TryPush(task));
    EXPECT_FALSE(queue.TryPush(task));
    EXPECT_EQ(CountLogged(kQueueFull), 0u) << "a flood that goes on is the same episode";

    DrainTaskQueue();
    Midi::WorkerPassState pass;
    EXPECT_EQ(Midi::RunWorkerPass(pass).tasksRun, 0);
    for (size_t i = 0; i < kMidiTaskQueueCapacity; ++i)
        ASSERT_TRUE(queue.TryPush(task)) << i;
    EXPECT_FALSE(queue.TryPush(task));
    EXPECT_EQ(CountLogged(kQueueFull), 1u) << "emptied, then full again: a new episode";
}

TEST_F(TaskQueueTest, PassRunsAtMost256TasksThenTheTimers)
{
    static std::vector<uint64_t> sentAtTick;
    sentAtTick.clear();
    Midi::WorkerPassState pass;
    pass.tickTimers = [](double) {
        sentAtTick.push_back(SentCount().load());
        return 1.0;
    };
    pass.publishUiState = [] {};
    for (int i = 0; i < 300; ++i)
        Push(static_cast<uint8_t>(i % 128));

    Midi::WorkerPassResult first = Midi::RunWorkerPass(pass);
    EXPECT_EQ(first.tasksRun, 256);
    EXPECT_FALSE(first.waited);
    Midi::WorkerPassResult second = Midi::RunWorkerPass(pass);
    EXPECT_EQ(second.tasksRun, 44);
    EXPECT_FALSE(second.waited) << "a pass that ran tasks starts the next at once";
    Midi::WorkerPassResult third = Midi::RunWorkerPass(pass);
    EXPECT_EQ(third.tasksRun, 0);
    EXPECT_TRUE(third.waited);
    EXPECT_FALSE(third.ranAfterWait);
    EXPECT_EQ(sentAtTick, (std::vector<uint64_t>{256, 300, 300}));

    // Order is kept through the queue.
    auto sent = TakeSent();
    ASSERT_EQ(sent.size(), 300u);
    for (size_t i = 0; i < sent.size(); ++i)
        ASSERT_EQ(UmpData1(sent[i].Word0()), i % 128);
}

// What a batch routed leaves before the timers tick: a note never waits for
// the pass over every route's timers. The input thread's own batches end the
// same way.
TEST_F(TaskQueueTest, ABatchIsLetOutBeforeTheTimersTick)
{
    static std::vector<uint64_t> letOutAt;
    static std::vector<uint64_t> tickedAt;
    letOutAt.clear();
    tickedAt.clear();
    Midi::SetWorkerBatchHooks([] {}, [] { letOutAt.push_back(SentCount().load()); });
    Midi::WorkerPassState pass;
    pass.tickTimers = [](double) {
        tickedAt.push_back(letOutAt.size());
        return 1.0;
    };
    pass.publishUiState = [] {};
    Push(1);
    Push(2);
    EXPECT_EQ(Midi::RunWorkerPass(pass).tasksRun, 2);
    Midi::SetWorkerBatchHooks(nullptr, nullptr);
    EXPECT_EQ(tickedAt, (std::vector<uint64_t>{1})) << "the tick comes after the routed batch was let out";
    EXPECT_EQ(letOutAt, (std::vector<uint64_t>{2, 2})) << "both notes in the first batch; the tick's own batch after";
}

namespace {

// An output that takes 3 ms a message, as a slow script or a cold start under
// load may.
void SlowCallback(const Port& port, const Route& route, RouteRuntimeState& state, uint64_t sourcePortKey,
                  uint64_t outputPortKey, uint64_t words01, uint64_t words23, uint64_t wordCount, uint64_t timestamp)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(3);
    while (std::chrono::steady_clock::now() < until) {
    }
    RecordingCallback(port, route, state, sourcePortKey, outputPortKey, words01, words23, wordCount, timestamp);
}

// 30 such messages in one pass on a real-time thread, under a 40 ms run
// limit (`prlimit --rttime=40000`): the pass rests between them, so the
// kernel neither kills the process nor warns the thread off real-time.
void SlowPassOnRealtimeThread()
{
    rlimit limit{40'000, 40'000};
    setrlimit(RLIMIT_RTTIME, &limit);
    for (int i = 0; i < 30; ++i)
        Midi::EnqueueMidiEvent(kInHash, Bend(static_cast<uint8_t>(i)), 0, 1, true, &SlowCallback);
    int policy = -1;
    int tasksRun = 0;
    std::thread([&] {
        Tarnwick::Platform::MakeCurrentThreadRealtime("The worker");
        Midi::WorkerPassState pass;
        pass.publishUiState = [] {};
        tasksRun = Midi::RunWorkerPass(pass).tasksRun;
        policy = sched_getscheduler(0);
    }).join();
    std::exit(tasksRun == 30 && SentCount().load() == 30 && policy == SCHED_FIFO ? 0 : 1);
}

} // namespace

TEST_F(TaskQueueTest, ALongPassRestsBetweenTasksUnderTheRealtimeLimit)
{
    if (!TestSupport::CanRunRealtime())
        GTEST_SKIP() << "neither CAP_SYS_NICE nor RLIMIT_RTPRIO here";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(SlowPassOnRealtimeThread(), ::testing::ExitedWithCode(0), "");
}

TEST_F(TaskQueueTest, TasksPushedBeforeStartRunOnceTheWorkerRuns)
{
    for (int i = 0; i < 10; ++i)
        Push();
    Midi::StartBackendWorker();
    Midi::StopBackendWorker();
    EXPECT_EQ(TakeSent().size(), 10u);
}

TEST_F(TaskQueueTest, StopReturnsAfterEveryAcceptedTaskRan)
{
    Midi::StartBackendWorker();
    for (int i = 0; i < 2000; ++i)
        Push();
    Midi::StopBackendWorker();
    EXPECT_EQ(SentCount().load(), 2000u);

    Push(); // after the stop: lost, and nothing is logged
    EXPECT_FALSE(GetMidiTaskQueue().semaphore.TryAcquire());
    EXPECT_EQ(CountLogged(kQueueFull), 0u);
    EXPECT_EQ(SentCount().load(), 2000u);
}

TEST_F(TaskQueueTest, DoubleStartMakesOneThreadNamedTarnwickMidi)
{
    Midi::StartBackendWorker();
    Midi::StartBackendWorker();
    Midi::EnqueueMidiEvent(kInHash, Bend(1), 0, 1, true, &SignallingCallback);
    ASSERT_TRUE(Signal().try_acquire_for(std::chrono::seconds(10))) << "the worker never ran the task";
    EXPECT_EQ(SeenThreadName(), "Tarnwick MIDI");
    EXPECT_EQ(CountThreadsNamed("Tarnwick MIDI"), 1);
    Midi::StopBackendWorker();
    // A joined thread is still listed for a moment: the kernel lets the join
    // go before it takes the thread out of the process.
    EXPECT_TRUE(WaitFor([] { return CountThreadsNamed("Tarnwick MIDI") == 0; }));
    Midi::StopBackendWorker(); // without a running worker: nothing
    EXPECT_FALSE(GetMidiTaskQueue().accepting.load());
}

TEST_F(TaskQueueTest, EventsWithoutCallbackAndUnknownKindsAreDropped)
{
    MidiTask noCallback;
    noCallback.words01 = Bend(0);
    noCallback.wordCount = 1;
    noCallback.sourcePortHash = kInHash;
    MidiTask unknown = noCallback;
    unknown.callback = &RecordingCallback;
    unknown.kind = static_cast<MidiTaskKind>(9);
    ASSERT_TRUE(GetMidiTaskQueue().TryPush(noCallback));
    ASSERT_TRUE(GetMidiTaskQueue().TryPush(unknown));
    EXPECT_TRUE(Midi::TryPopAndProcessTask());
    EXPECT_TRUE(Midi::PopAndProcessTask(false));
    EXPECT_FALSE(Midi::TryPopAndProcessTask());
    EXPECT_TRUE(TakeSent().empty());
}

// Several producers race for cells while the worker consumes: a count taken
// for a cell whose producer has not finished writing must not strand a task.
TEST_F(TaskQueueTest, ManyProducersLoseNoAcceptedTask)
{
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 25000;
    Midi::StartBackendWorker();
    std::atomic<uint64_t> accepted{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&accepted] {
            MidiTask task;
            task.sourcePortHash = kInHash;
            task.words01 = Bend(3);
            task.wordCount = 1;
            task.callback = &RecordingCallback;
            // A heavy copy widens the window between claiming a cell and publishing it.
            task.route.name.assign(200, 'x');
            task.route.mutedInputs.assign(64, 1);
            for (int i = 0; i < kPerProducer; ++i)
                if (GetMidiTaskQueue().TryPush(task))
                    accepted.fetch_add(1);
        });
    }
    for (auto& producer : producers)
        producer.join();

    // Every accepted task runs while the worker keeps running, not only at the stop.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (SentCount().load() < accepted.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(SentCount().load(), accepted.load());
    Midi::StopBackendWorker();
    EXPECT_EQ(SentCount().load(), accepted.load());
    EXPECT_GT(accepted.load(), 0u);
    TakeSent();
}

TEST_F(TaskQueueTest, IncomingEventsCarryAnUnnumberedScratchRoute)
{
    Push(9);
    ASSERT_TRUE(GetMidiTaskQueue().semaphore.TryAcquire());
    std::optional<MidiTask> task = GetMidiTaskQueue().ring.TryPop();
    ASSERT_TRUE(task.has_value());
    EXPECT_EQ(task->kind, MidiTaskKind::MidiEvent);
    EXPECT_EQ(task->route.uniqueId, 0u) << "no random id is drawn on the input thread";
    EXPECT_EQ(task->routeFilter, ~uint64_t{0});
    EXPECT_EQ(task->timestamp, 0u);
    EXPECT_EQ(task->sourcePortHash, kInHash);
    EXPECT_EQ(task->wordCount, 1u);
    EXPECT_TRUE(task->fromInput);
}

// Quitting while a key is held (or an arpeggio plays) must not leave the
// synth with a hanging note: the worker ends every sounding note as it stops.
TEST_F(TaskQueueTest, StoppingTheWorkerReleasesSoundingNotes)
{
    Midi::SetEngineOutputCallback(&RecordingCallback);
    Midi::EnqueueMidiEvent(kInHash, Midi1Words(MidiStatus_NoteOn, 0, 60, 100), 0, 1, true, &RecordingCallback);
    Midi::StartBackendWorker();
    Midi::StopBackendWorker();
    Midi::SetEngineOutputCallback(nullptr);

    std::vector<Sent> sent = TakeSent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(UmpStatus(sent[0].Word0()), MidiStatus_NoteOn);
    EXPECT_TRUE(IsReleaseMessage(sent[1].words01));
    EXPECT_EQ(UmpData1(sent[1].Word0()), 60);
    EXPECT_EQ(sent[1].outputPortKey, kOut);
}

TEST_F(TaskQueueTest, ABatchIsQueuedInOrderAndWhatDoesNotFitIsDroppedWithOneWarning)
{
    std::vector<uint64_t> sources(kMidiTaskQueueCapacity + 10, kInHash);
    std::vector<uint32_t> words(sources.size());
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<uint32_t>(Bend(static_cast<uint8_t>(i % 128)));

    EXPECT_EQ(Midi::EnqueueMidiEvents(sources.data(), words.data(), 3, true, &RecordingCallback), 3u);
    DrainTaskQueue();
    auto sent = TakeSent();
    ASSERT_EQ(sent.size(), 3u);
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(sent[i].words01, words[i]);

    EXPECT_EQ(Midi::EnqueueMidiEvents(sources.data(), words.data(), sources.size(), true, &RecordingCallback),
              kMidiTaskQueueCapacity);
    EXPECT_EQ(CountLogged(kQueueFull), 1u);
    DrainTaskQueue();
    EXPECT_EQ(TakeSent().size(), kMidiTaskQueueCapacity);

    GetMidiTaskQueue().accepting.store(false);
    EXPECT_EQ(Midi::EnqueueMidiEvents(sources.data(), words.data(), 5, true, &RecordingCallback), 0u);
    GetMidiTaskQueue().accepting.store(true);
    EXPECT_EQ(CountLogged(kQueueFull), 0u) << "a stopped queue drops silently";
}

// What the input thread reads while the worker idles is routed right on that
// thread; what the window queues goes through the worker. A script keeps one
// state whichever of them runs it.
TEST_F(TaskQueueTest, InputRoutedOnItsOwnThreadSharesScriptStateWithTheWorker)
{
    Route route = MakeRoute(1, {kIn}, {kOut});
    Modifier counter;
    counter.type = ModifierType::Lua;
    counter.number = 1;
    counter.luaScript = "n = 0 function onNoteOn(note, v, c) n = n + 1 return 60 + n, v, c end";
    route.modifiers = {counter};
    Publish({InputPort(kIn, kInHash), OutputPort(kOut)}, {route});
    Midi::StartBackendWorker();
    const uint32_t noteOn = static_cast<uint32_t>(Midi1Words(MidiStatus_NoteOn, 0, 40, 100));
    auto waitForSent = [](uint64_t count) {
        for (int i = 0; i < 5000 && SentCount().load() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return SentCount().load() >= count;
    };

    // The worker may be in the middle of a pass (then the event is queued): try until one ran here.
    bool ranHere = false;
    uint64_t sent = 0;
    for (int attempt = 0; attempt < 100 && !ranHere; ++attempt) {
        EXPECT_EQ(Midi::RouteMidiEvents(&kInHash, &noteOn, 1, true, &RecordingCallback), 1u);
        ranHere = SentCount().load() > sent;
        ASSERT_TRUE(waitForSent(++sent));
    }
    EXPECT_TRUE(ranHere);
    Midi::EnqueueMidiEvent(kInHash, noteOn, 0, 1, true, &RecordingCallback);
    ASSERT_TRUE(waitForSent(++sent));
    Midi::StopBackendWorker();

    std::vector<Sent> out = TakeSent();
    ASSERT_GE(out.size(), sent);
    for (uint64_t i = 0; i < sent; ++i)
        EXPECT_EQ(UmpData1(out[i].Word0()), 61 + i) << i;
}

namespace {

std::thread::id& RoutingThread()
{
    static std::thread::id id;
    return id;
}
std::atomic<int>& CallsOnRoutingThread()
{
    static std::atomic<int> calls{0};
    return calls;
}
// SlowCallback, counting the messages routed on RoutingThread().
void SlowCountingCallback(const Port& port, const Route& route, RouteRuntimeState& state, uint64_t sourcePortKey,
                          uint64_t outputPortKey, uint64_t words01, uint64_t words23, uint64_t wordCount,
                          uint64_t timestamp)
{
    if (std::this_thread::get_id() == RoutingThread())
        CallsOnRoutingThread().fetch_add(1);
    SlowCallback(port, route, state, sourcePortKey, outputPortKey, words01, words23, wordCount, timestamp);
}

} // namespace

// Behind a route that takes milliseconds a message (a slow script) the input
// thread goes back to reading: once a batch has taken it a millisecond, the
// worker takes the rest, in order.
TEST_F(TaskQueueTest, ASlowRouteHandsTheRestOfAnInputBatchToTheWorker)
{
    constexpr size_t kCount = 20;
    uint64_t sources[kCount];
    uint32_t words[kCount];
    for (size_t i = 0; i < kCount; ++i) {
        sources[i] = kInHash;
        words[i] = static_cast<uint32_t>(Bend(static_cast<uint8_t>(i)));
    }
    RoutingThread() = std::this_thread::get_id();
    CallsOnRoutingThread().store(0);
    Midi::StartBackendWorker();
    // The worker may be in the middle of a pass (then all is queued): try until the batch began here.
    for (int attempt = 0; attempt < 100 && CallsOnRoutingThread().load() == 0; ++attempt) {
        EXPECT_EQ(Midi::RouteMidiEvents(sources, words, kCount, true, &SlowCountingCallback), kCount);
        ASSERT_TRUE(WaitFor([] { return SentCount().load() >= kCount; }));
        EXPECT_LE(CallsOnRoutingThread().load(), 1) << "the input thread routed on past its millisecond";
        const std::vector<Sent> out = TakeSent();
        SentCount().store(0);
        ASSERT_EQ(out.size(), kCount);
        for (size_t i = 0; i < kCount; ++i)
            EXPECT_EQ(UmpData1(out[i].Word0()), i) << i;
    }
    EXPECT_EQ(CallsOnRoutingThread().exchange(0), 1);
    RoutingThread() = {};
}

// A cell the window has claimed but is still writing (a route trigger copies
// a whole route) hides what is queued behind it from a look at the head of
// the queue. Here the note-on read just before waits behind such a cell, and
// the worker has not yet woken for it (its count is held back): the note-off
// read next must queue behind both, or it reaches the synth first and the
// note hangs.
TEST_F(TaskQueueTest, AnEventNeverOvertakesOneQueuedBehindACellStillBeingWritten)
{
    Midi::SetEngineOutputCallback(&RecordingCallback);
    Midi::StartBackendWorker();
    MidiTaskQueue& queue = GetMidiTaskQueue();
    const uint64_t trigger = Midi1Words(MidiStatus_ControlChange, 0, 7, 100);
    std::binary_semaphore claimed{0};
    std::binary_semaphore finishWriting{0};
    std::thread window([&] {
        MidiTask task;
        task.kind = MidiTaskKind::RouteOutput;
        task.route = MakeRoute(1, {kIn}, {kOut});
        task.outputPortKey = kOut;
        task.words01 = trigger;
        ASSERT_TRUE(queue.ring.TryPushWith([&]() -> MidiTask {
            claimed.release();
            finishWriting.acquire();
            return task;
        }));
        queue.semaphore.Release(1);
    });
    claimed.acquire();

    MidiTask noteOn;
    noteOn.sourcePortHash = kInHash;
    noteOn.words01 = Midi1Words(MidiStatus_NoteOn, 0, 60, 100);
    noteOn.wordCount = 1;
    noteOn.callback = &RecordingCallback;
    ASSERT_TRUE(queue.ring.TryPush(noteOn));
    const uint32_t noteOff = static_cast<uint32_t>(Midi1Words(MidiStatus_NoteOff, 0, 60, 0));
    EXPECT_EQ(Midi::RouteMidiEvents(&kInHash, &noteOff, 1, true, &RecordingCallback), 1u);

    finishWriting.release();
    window.join();
    queue.semaphore.Release(1); // the note-on's
    Midi::StopBackendWorker();
    Midi::SetEngineOutputCallback(nullptr);

    std::vector<Sent> sent = TakeSent();
    ASSERT_EQ(sent.size(), 3u) << "a note-off ahead of its note-on leaves the note to the release at the stop";
    EXPECT_EQ(sent[0].words01, trigger);
    EXPECT_EQ(UmpStatus(sent[1].Word0()), MidiStatus_NoteOn);
    EXPECT_TRUE(IsReleaseMessage(sent[2].words01));
}
