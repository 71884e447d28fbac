// The session on a machine where it cannot open: every call stays harmless.
// (Opening against a real sequencer is tested in tests/alsa.)
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <alsa/asoundlib.h>

#include "midi/alsa_library_messages.h"
#include "midi/alsa_session.h"
#include "midi/log_capture.h"
#include "midi/loopback_endpoints.h"
#include "midi/port_subscriptions.h"

using namespace Midi;

namespace {

// Standard error as `2>&1 | head -c 10` leaves it once head has gone: a pipe
// whose reader is closed, with SIGPIPE ignored as the program does. Put back
// at the end of the scope.
struct StandardErrorReaderGone {
    struct sigaction pipeBefore{};
    int saved = dup(STDERR_FILENO);

    StandardErrorReaderGone()
    {
        struct sigaction ignore{};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, &pipeBefore);
        int ends[2];
        if (pipe(ends) == 0) {
            close(ends[0]);
            dup2(ends[1], STDERR_FILENO);
            close(ends[1]);
        }
    }
    ~StandardErrorReaderGone()
    {
        dup2(saved, STDERR_FILENO);
        close(saved);
        sigaction(SIGPIPE, &pipeBefore, nullptr);
    }
};

} // namespace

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
    EXPECT_EQ(log.Count(DEBUG, "Initializing ALSA MIDI session..."), 1);
}

// alsa-lib tells its side of the failure and then returns -errno: that line
// on a standard error nobody reads would leave EPIPE there, and the open
// would be reported as "Broken pipe".
TEST(AlsaSessionClosed, AFailedOpenNamesAlsasReasonWhileStandardErrorIsAClosedPipe)
{
    // The reason the kernel gives this process, asked directly.
    const int device = open("/dev/snd/seq", O_RDWR | O_CLOEXEC);
    const int reason = errno;
    if (device >= 0) {
        close(device);
        GTEST_SKIP() << "this machine has an ALSA sequencer";
    }
    const std::string reasonText = std::strerror(reason);
    const std::string brokenPipe = std::strerror(EPIPE);

    LogCapture log;
    log.Clear();
    {
        StandardErrorReaderGone readerGone;
        EXPECT_EQ(InitializeAlsaMidiSession(), 1);
    }
    ShutdownAlsaMidiSession();

    EXPECT_EQ(log.Count(ERROR, "Could not open the ALSA sequencer: " + reasonText), 1);
    int details = 0;
    for (const LogRecord& r : log.Take()) {
        if (r.level == ERROR) {
            EXPECT_EQ(r.dialogText.find(brokenPipe), std::string::npos) << r.dialogText;
        }
        // alsa-lib's own line reached the log, as a detail of the error.
        if (r.level == DEBUG && r.message.starts_with("ALSA library: ")) {
            ++details;
            EXPECT_NE(r.message.find(reasonText), std::string::npos) << r.message;
        }
    }
    EXPECT_GE(details, 1);
}

// alsa-lib returns -errno right after its handler, so whatever the handler's
// own work does to errno must not reach the caller: here the formatting of a
// message whose wide text is no character fails with EILSEQ.
TEST(AlsaLibraryMessages, TheHandlerLeavesErrnoAsItCame)
{
    const wchar_t notACharacter[] = {static_cast<wchar_t>(0xD800), 0};
    LogCapture log;
    log.Clear();
    LogAlsaLibraryMessages();
    errno = ENOENT;
    snd_lib_error("seq_hw.c", 466, "snd_seq_hw_open", ENOENT, "open %s failed", "/dev/snd/seq");
    const int afterPlainMessage = errno;
    errno = ENOENT;
    snd_lib_error("conf.c", 10, "snd_config_load", 0, "bad name %ls", notACharacter);
    const int afterUnreadableMessage = errno;
    StopLoggingAlsaLibraryMessages();

    EXPECT_EQ(afterPlainMessage, ENOENT);
    EXPECT_EQ(afterUnreadableMessage, ENOENT);
    EXPECT_EQ(log.Count(DEBUG, std::string("ALSA library: open /dev/snd/seq failed: ") + std::strerror(ENOENT) +
                                   " (seq_hw.c:466, snd_seq_hw_open)"),
              1);
    EXPECT_EQ(log.Count(DEBUG, "ALSA library: (a message that could not be read, format \"bad name %ls\") "
                               "(conf.c:10, snd_config_load)"),
              1);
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
