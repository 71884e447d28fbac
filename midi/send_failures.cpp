/*
 * Counts sends the sequencer refused, per output port, in a fixed table of atomic slots, and turns
 * the counts into log lines on the UI thread. The sending threads call CountFailedSend and
 * CountSuccessfulSend, which find or claim a slot by port key with compare-and-swap and touch only
 * atomics. Failures of ports beyond the 32 slots share one overflow counter. ReportSendFailures
 * compares each slot's counters with the SendFailureReport the UI thread keeps for it. It follows
 * an episode from the first failure until a later successful send, with at least
 * kSendFailureSummaryMs between summary lines.
 */
#include "midi/send_failures.h"

#include <alsa/asoundlib.h>

#include <fmt/format.h>

#include "core/log.h"
#include "model/port.h"

namespace Midi {

namespace {

// The port's slot, claimed when `claim` and it has none. Slots fill in
// order and are never given back, so the search ends at the first free one.
SendFailureSlot* FindSlot(SendFailures& failures, uint64_t portKey, bool claim)
{
    for (SendFailureSlot& slot : failures.slots) {
        uint64_t key = slot.portKey.load(std::memory_order_acquire);
        if (key == 0) {
            if (!claim)
                return nullptr;
            // If another thread claims the slot first, compare_exchange_strong writes that
            // thread's key into key. The check below then still returns the slot when it was
            // claimed for the same port.
            if (slot.portKey.compare_exchange_strong(key, portKey, std::memory_order_acq_rel))
                return &slot;
        }
        if (key == portKey)
            return &slot;
    }
    return nullptr;
}

std::string EventCount(uint64_t n)
{
    return n == 1 ? "1 MIDI event" : fmt::format("{} MIDI events", n);
}

std::string ProgramPortName(uint64_t portKey)
{
    const Port* port = FindPort(portKey);
    // A key with no port in the list is still named, by its number, e.g. "port 7".
    return port ? GetPortDisplayName(*port) : fmt::format("port {}", portKey);
}

std::string AlsaErrorText(int error) { return snd_strerror(error); }

} // namespace

SendFailures& GetSendFailures()
{
    static SendFailures failures;
    return failures;
}

void ClearSendFailures(SendFailures& failures)
{
    // Setting each key back to 0 frees the slot, so FindSlot hands the slots out again from the
    // front.
    for (SendFailureSlot& slot : failures.slots) {
        slot.portKey.store(0);
        slot.failed.store(0);
        slot.failedAtSend.store(0);
        slot.lastError.store(0);
    }
    failures.unplaced.store(0);
    for (SendFailureReport& report : failures.reports)
        report = {};
    failures.unplacedTold = 0;
    failures.unplacedLineMs = 0;
}

void CountFailedSend(SendFailures& failures, uint64_t portKey, int error)
{
    // Key 0 is the free mark; such a port shares the overflow count.
    SendFailureSlot* slot = portKey != 0 ? FindSlot(failures, portKey, true) : nullptr;
    if (!slot) {
        failures.unplaced.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // lastError is stored before the release increment of failed. A reader that acquires the new
    // count therefore also sees this error or a later one.
    slot->lastError.store(error, std::memory_order_relaxed);
    slot->failed.fetch_add(1, std::memory_order_release);
}

void CountSuccessfulSend(SendFailures& failures, uint64_t portKey)
{
    if (failures.slots[0].portKey.load(std::memory_order_relaxed) == 0)
        return; // no port ever failed: the common case costs one load
    SendFailureSlot* slot = FindSlot(failures, portKey, false);
    if (!slot)
        return;
    const uint64_t failed = slot->failed.load(std::memory_order_relaxed);
    // The store happens only when the value changed, so a port sending steadily after an episode
    // does not write the shared slot on every event.
    if (slot->failedAtSend.load(std::memory_order_relaxed) != failed)
        slot->failedAtSend.store(failed, std::memory_order_release);
}

void ReportSendFailures(SendFailures& failures, uint64_t nowMs, bool quitting, SendPortName portName,
                        SendErrorText errorText)
{
    for (size_t i = 0; i < kSendFailurePorts; ++i) {
        SendFailureSlot& slot = failures.slots[i];
        const uint64_t key = slot.portKey.load(std::memory_order_acquire);
        // Slots are claimed front to back, so the first free one ends the used part of the table.
        if (key == 0)
            break;
        SendFailureReport& report = failures.reports[i];
        const uint64_t sentAfter = slot.failedAtSend.load(std::memory_order_acquire);
        const uint64_t failed = slot.failed.load(std::memory_order_acquire);
        const int error = slot.lastError.load(std::memory_order_relaxed);
        // A send that went through after the latest failure ends the episode.
        const bool sendsAgain = sentAfter == failed;
        // The failures not counted in any line yet; e.g. failed 12 and told 5 give 7.
        const uint64_t untold = failed - report.told;
        if (!report.failing) {
            if (untold == 0)
                continue;
            // A port that fails on and off is told every few seconds, not
            // at every failure.
            if (report.toldBefore && !quitting && nowMs - report.lastLineMs < kSendFailureSummaryMs)
                continue;
            report.toldBefore = true;
            report.told = failed;
            report.lastLineMs = nowMs;
            // The failures are already followed by a successful send, so they are told as one
            // finished batch and no episode opens.
            if (sendsAgain) {
                LogWarning(fmt::format("Could not send {} to {}: {}.", EventCount(untold), portName(key),
                                       errorText(error)));
                continue;
            }
            // The port is still refusing: the episode opens, and later failures are summed into
            // periodic lines.
            report.failing = true;
            LogWarning(fmt::format("Could not send MIDI to {}: {}. Its events are dropped until it takes them again.",
                                   portName(key), errorText(error)));
            continue;
        }
        // A send went through after the latest failure, so the episode ends. The line carries the
        // count since the last line, or only the recovery when there is none.
        if (sendsAgain) {
            report.failing = false;
            report.told = failed;
            report.lastLineMs = nowMs;
            if (untold > 0)
                LogWarning(fmt::format("Could not send {} to {}; it takes them again.", EventCount(untold),
                                       portName(key)));
            else
                LogMessage(INFO, fmt::format("{} takes MIDI again.", portName(key)));
            continue;
        }
        // While refusing goes on, at most one summary per kSendFailureSummaryMs; e.g. after a line
        // at 10000 ms the next comes at 15000 ms or later, unless quitting.
        if (untold > 0 && (quitting || nowMs - report.lastLineMs >= kSendFailureSummaryMs)) {
            report.told = failed;
            report.lastLineMs = nowMs;
            LogWarning(fmt::format("Could not send another {} to {}: {}.", EventCount(untold), portName(key),
                                   errorText(error)));
        }
    }
    const uint64_t unplaced = failures.unplaced.load(std::memory_order_relaxed);
    // unplacedLineMs 0 means no overflow line has gone out yet, so the first one is logged without
    // waiting.
    if (unplaced != failures.unplacedTold &&
        (quitting || failures.unplacedLineMs == 0 || nowMs - failures.unplacedLineMs >= kSendFailureSummaryMs)) {
        LogWarning(fmt::format("Could not send {} to other ports.", EventCount(unplaced - failures.unplacedTold)));
        failures.unplacedTold = unplaced;
        failures.unplacedLineMs = nowMs;
    }
}

void ReportSendFailures(uint64_t nowMs, bool quitting)
{
    ReportSendFailures(GetSendFailures(), nowMs, quitting, ProgramPortName, AlsaErrorText);
}

} // namespace Midi
