// Refused sends are counted per output port and told once per episode, with
// the number of events lost, however many there were.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "midi/log_capture.h"
#include "midi/send_failures.h"

using namespace Midi;

namespace {

// -11 is -EAGAIN on Linux. Reason maps it to strerror's text so the expected lines can spell it
// out.
constexpr int kAgain = -11; // -EAGAIN: the receiver's pool is full

// Name and Reason are the callbacks ReportSendFailures uses to turn a port key and an error into
// words.
std::string Name(uint64_t key) { return fmt::format("Synth {}", key); }
std::string Reason(int error) { return error == kAgain ? "Resource temporarily unavailable" : "other"; }

struct SendFailuresTest : ::testing::Test {
    void SetUp() override { log.Clear(); }
    // The lines one report gives, as "LEVEL message".
    std::vector<std::string> Report(uint64_t nowMs, bool quitting = false)
    {
        // The log is cleared first, so the returned lines come from this report alone.
        log.Clear();
        ReportSendFailures(*failures, nowMs, quitting, Name, Reason);
        std::vector<std::string> lines;
        for (const LogRecord& r : log.Take())
            lines.push_back(std::string(LogLevelName(r.level)) + " " + r.message);
        return lines;
    }
    void Fail(uint64_t key, int times)
    {
        for (int i = 0; i < times; ++i)
            CountFailedSend(*failures, key, kAgain);
    }
    // The slots hold atomic counters, read with load(), which the sending threads update
    // concurrently.
    std::unique_ptr<SendFailures> failures = std::make_unique<SendFailures>();
    LogCapture log;
};

using Lines = std::vector<std::string>;

} // namespace

TEST_F(SendFailuresTest, AFloodIsToldOnceThenEveryFewSecondsThenWhenItEnds)
{
    for (int i = 0; i < 1000; ++i)
        CountSuccessfulSend(*failures, 7);
    EXPECT_EQ(Report(1000), Lines{}) << "sends that went through tell nothing";

    // The first report after failures begins warns at once. The 3000 failures that follow are only
    // counted while reports run every 16 ms. At 7000, five seconds after the warning, they are
    // told as "another 3000".
    Fail(7, 2000);
    EXPECT_EQ(Report(2000), (Lines{"WARNING Could not send MIDI to Synth 7: Resource temporarily unavailable. "
                                   "Its events are dropped until it takes them again."}));
    Fail(7, 3000);
    for (uint64_t ms = 2016; ms < 7000; ms += 16)
        EXPECT_EQ(Report(ms), Lines{}) << ms;
    EXPECT_EQ(Report(7000), (Lines{"WARNING Could not send another 3000 MIDI events to Synth 7: Resource temporarily "
                                   "unavailable."}));
    Fail(7, 5);
    CountSuccessfulSend(*failures, 7);
    // A success ends the episode. The 5 failures since the last line go into the closing line.
    EXPECT_EQ(Report(7100), (Lines{"WARNING Could not send 5 MIDI events to Synth 7; it takes them again."}));
    EXPECT_EQ(Report(20000), Lines{});

    // An episode that ends with nothing lost since its warning.
    Fail(7, 1);
    EXPECT_EQ(Report(21000).size(), 1u);
    CountSuccessfulSend(*failures, 7);
    // Here nothing was lost after the warning, so the episode closes with an INFO line instead of
    // a count.
    EXPECT_EQ(Report(21016), (Lines{"INFO Synth 7 takes MIDI again."}));
}

TEST_F(SendFailuresTest, AShortEpisodeIsOneLineAndEachPortHasItsOwn)
{
    Fail(7, 3);
    CountSuccessfulSend(*failures, 7);
    Fail(9, 1);
    CountSuccessfulSend(*failures, 9);
    CountSuccessfulSend(*failures, 11); // never failed
    // Episodes that fail and recover between two reports give one line each, with the singular
    // "event" for 1. Port 11 never failed and gives no line.
    EXPECT_EQ(Report(100), (Lines{"WARNING Could not send 3 MIDI events to Synth 7: Resource temporarily unavailable.",
                                  "WARNING Could not send 1 MIDI event to Synth 9: Resource temporarily unavailable."}));
    EXPECT_EQ(Report(5000), Lines{});

    // A receiver that keeps up only now and then: told at once, then its
    // short episodes are gathered into a line every few seconds.
    Fail(7, 2);
    CountSuccessfulSend(*failures, 7);
    EXPECT_EQ(Report(6000), Lines{"WARNING Could not send 2 MIDI events to Synth 7: Resource temporarily unavailable."});
    // For ms values 6016, 6032, …, 10992, that is 312 rounds of two failures, which adds up to the
    // 624 told at 11000.
    for (uint64_t ms = 6016; ms < 11000; ms += 16) {
        Fail(7, 2);
        CountSuccessfulSend(*failures, 7);
        EXPECT_EQ(Report(ms), Lines{}) << ms;
    }
    EXPECT_EQ(Report(11000),
              (Lines{"WARNING Could not send 624 MIDI events to Synth 7: Resource temporarily unavailable."}));
}

TEST_F(SendFailuresTest, QuittingTellsWhatIsNotToldYet)
{
    Fail(7, 4);
    EXPECT_EQ(Report(100).size(), 1u);
    Fail(7, 6);
    EXPECT_EQ(Report(200), Lines{});
    // Quitting tells the 6 held back at 200 without waiting for the interval. After that there is
    // nothing left to tell.
    EXPECT_EQ(Report(300, true),
              (Lines{"WARNING Could not send another 6 MIDI events to Synth 7: Resource temporarily unavailable."}));
    EXPECT_EQ(Report(400, true), Lines{});
}

TEST_F(SendFailuresTest, PortsBeyondTheTableShareOneCountToldEveryFewSeconds)
{
    for (uint64_t key = 1; key <= kSendFailurePorts + 3; ++key)
        Fail(key, 2);
    // Each of the first kSendFailurePorts keys gets its own slot and line. The three keys beyond
    // the table share one count of 3 × 2 = 6.
    Lines lines = Report(1000);
    ASSERT_EQ(lines.size(), kSendFailurePorts + 1);
    EXPECT_EQ(lines.back(), "WARNING Could not send 6 MIDI events to other ports.");
    // The key kSendFailurePorts + 1 is beyond the table, so its failure joins the shared count.
    // That count is held at 2000 and told at 6000.
    Fail(kSendFailurePorts + 1, 1);
    EXPECT_EQ(Report(2000), Lines{});
    EXPECT_EQ(Report(6000), Lines{"WARNING Could not send 1 MIDI event to other ports."});
}

// The worker and the input thread both send: counts from both add up.
TEST_F(SendFailuresTest, CountsOfTwoSendingThreadsAddUp)
{
    // Each thread makes 20000 failed sends spread over keys 5, 6 and 7, so the two threads should
    // count 40000 in total.
    auto send = [&] {
        for (int i = 0; i < 20000; ++i) {
            CountFailedSend(*failures, 5 + uint64_t(i % 3), kAgain);
            CountSuccessfulSend(*failures, 5);
        }
    };
    std::thread a(send), b(send);
    a.join();
    b.join();
    uint64_t counted = 0;
    for (const SendFailureSlot& slot : failures->slots)
        counted += slot.failed.load();
    EXPECT_EQ(counted, 40000u);
    int keys = 0;
    for (const SendFailureSlot& slot : failures->slots)
        keys += slot.portKey.load() != 0;
    EXPECT_EQ(keys, 3) << "each port claimed one slot";
}
