// The session on a machine where it cannot open: every call stays harmless.
// (Opening against a real sequencer is tested in tests/alsa.)
#include <gtest/gtest.h>

#include <filesystem>

#include "midi/alsa_session.h"
#include "midi/log_capture.h"
#include "midi/loopback_endpoints.h"
#include "midi/port_subscriptions.h"

using namespace Midi;

TEST(AlsaSessionClosed, FailedOpenReportsAndLeavesTheSessionClosed)
{
    LogCapture log;
    log.Clear();
    // Where a sequencer exists, make the open fail as it does without one.
    const bool haveSequencer = std::filesystem::exists("/dev/snd/seq");
    if (haveSequencer)
        AlsaOpenFailureForTest = AlsaOpenStep::Open;
    EXPECT_EQ(InitializeAlsaMidiSession(), 1);
    AlsaOpenFailureForTest = AlsaOpenStep::None;

    EXPECT_EQ(log.CountPrefix(ERROR, "Could not open the ALSA sequencer: "), 1);
    for (const LogRecord& r : log.records) {
        if (r.level == ERROR) {
            EXPECT_TRUE(r.showDialog);
            EXPECT_GT(r.message.size(), std::string("Could not open the ALSA sequencer: ").size());
        }
    }
    AlsaMidiSession& s = GetAlsaMidiSession();
    EXPECT_EQ(s.seq, nullptr);
    EXPECT_FALSE(s.inputThread.joinable());

    // Everything that needs the sequencer returns quietly.
    SyncLoopbackEndpoints();
    SyncPortConnections();
    ShutdownAlsaMidiSession();
    ShutdownAlsaMidiSession();
    EXPECT_EQ(s.clientId, -1);
    EXPECT_EQ(s.queueId, -1);
    EXPECT_TRUE(s.addresses.empty());
    EXPECT_EQ(log.Take().size(), 2u); // the DEBUG opening line and the error
}

TEST(LoopbackNames, LongNamesAreCutAtACharacterBoundary)
{
    EXPECT_EQ(TruncateUtf8("Synth Bus", kMaxLoopbackNameBytes), "Synth Bus");
    std::string ascii(80, 'a');
    EXPECT_EQ(TruncateUtf8(ascii, kMaxLoopbackNameBytes).size(), 56u);
    // 55 ASCII bytes then a two-byte letter straddling the limit: the letter goes whole.
    std::string straddle = std::string(55, 'b') + "\xC3\xA9" + "tail";
    EXPECT_EQ(TruncateUtf8(straddle, kMaxLoopbackNameBytes), std::string(55, 'b'));
    std::string fits = std::string(54, 'c') + "\xC3\xA9" + "tail";
    EXPECT_EQ(TruncateUtf8(fits, kMaxLoopbackNameBytes), std::string(54, 'c') + "\xC3\xA9");
    // A four-byte character is never split.
    std::string emoji = std::string(53, 'd') + "\xF0\x9F\x8E\xB9";
    EXPECT_EQ(TruncateUtf8(emoji, kMaxLoopbackNameBytes), std::string(53, 'd'));
    EXPECT_LE(std::string(kMaxLoopbackNameBytes, 'x').size() + std::string(" Output").size(), 63u);
}
