#pragma once
// Sends the sequencer refused (a receiver that does not keep up, a vanished
// destination), counted per output port by the threads that send and told
// by the UI thread: one WARNING when a port starts refusing, and one line
// with the number of events not sent when it takes them again, or every few
// seconds while it goes on refusing. The sending threads only count: no text
// is made and nothing is logged on them.
#include <atomic>
#include <cstdint>
#include <string>

namespace Midi {

inline constexpr size_t kSendFailurePorts = 32;
// While a port keeps refusing, how often the count of lost events is told.
inline constexpr uint64_t kSendFailureSummaryMs = 5000;

// One output port's counts. A slot is claimed by the port's first failure
// and kept; the sending threads write it, the UI thread reads it.
struct SendFailureSlot {
    std::atomic<uint64_t> portKey{0};        // 0 = free
    std::atomic<uint64_t> failed{0};         // events not sent, ever
    std::atomic<uint64_t> failedAtSend{0};   // `failed` as of a later successful send
    std::atomic<int32_t> lastError{0};       // ALSA's error of the latest failure
};

// What the UI thread has told of one slot.
struct SendFailureReport {
    uint64_t told = 0;           // failures counted in a line already
    bool failing = false;        // the WARNING is out, the episode goes on
    bool toldBefore = false;     // an episode of it was told already
    uint64_t lastLineMs = 0;
};

struct SendFailures {
    SendFailureSlot slots[kSendFailurePorts];
    std::atomic<uint64_t> unplaced{0}; // failures of ports beyond the table
    SendFailureReport reports[kSendFailurePorts]; // UI thread only
    uint64_t unplacedTold = 0;                    // UI thread only
    uint64_t unplacedLineMs = 0;                  // UI thread only
};

SendFailures& GetSendFailures();
// Forgets every count and what was told; no thread may send meanwhile.
void ClearSendFailures(SendFailures& failures);

// Sending threads; lock-free, no allocation.
void CountFailedSend(SendFailures& failures, uint64_t portKey, int error);
// A send the receiver took (a direct one): it ends the port's episode.
void CountSuccessfulSend(SendFailures& failures, uint64_t portKey);

// UI thread, once per frame, and at quit (`quitting`: every count not told
// yet is told now): logs what is new. `portName` gives the name a port is
// shown under; `errorText` ALSA's text of an error.
using SendPortName = std::string (*)(uint64_t portKey);
using SendErrorText = std::string (*)(int error);
void ReportSendFailures(SendFailures& failures, uint64_t nowMs, bool quitting, SendPortName portName,
                        SendErrorText errorText);
// The same for the program's ports and ALSA's error texts.
void ReportSendFailures(uint64_t nowMs, bool quitting);

} // namespace Midi
