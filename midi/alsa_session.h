#pragma once
// The program's one ALSA sequencer client: its ports, queue and the tables the
// input thread, the output and the port list share. Every field is guarded by
// `mutex` unless marked otherwise. ALSA's own types stay inside midi/: the
// handle is only forward-declared here.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/ending_clock.h"

struct _snd_seq;

namespace Midi {

inline constexpr int kMaxLoopbackEndpoints = 32;

// A pair of sequencer ports other programs connect to (see loopback_endpoints.h).
struct LoopbackEndpoint {
    int32_t index = -1;       // slot 0..31
    int32_t outputPort = -1;  // "<name> Output"
    int32_t inputPort = -1;   // "<name> Input"
    std::string name;
    std::string id;           // "alsa:loopback:<slot + 1>"
    uint64_t idHash = 0;      // HashString(id): the source hash of what arrives from it
};

struct AlsaPortAddress {
    int32_t client = -1;
    int32_t port = -1;
    std::string name; // client name, ": ", port name
};

struct AlsaConnection {
    std::string endpointId;
    int32_t client = -1;
    int32_t port = -1;
    std::string name;
    bool connected = false;
};

struct AlsaMidiSession {
    _snd_seq* seq = nullptr;
    std::mutex mutex;
    int32_t clientId = -1;
    int32_t inputPort = -1;   // "Tarnwick Input"
    int32_t outputPort = -1;  // "Tarnwick Output"
    int32_t queueId = -1;     // "Tarnwick MIDI"
    int32_t announceSubscribed = -1;
    double queueStartMs = 0;  // steady clock; origin of the queue's ticks
    uint32_t lastScheduledTick = 0; // latest tick anything was scheduled for on the queue
    std::atomic<bool> stopInput{false};   // no lock
    std::thread inputThread;              // UI thread only
    ThreadEnd inputEnded;                 // no lock; set as the input thread ends
    std::atomic<bool> portsChanged{false}; // no lock
    std::unordered_map<std::string, AlsaPortAddress> addresses; // endpoint id -> address
    // Rebuilt with `addresses`, so the input and the output need no strings:
    // a readable port's address (client << 32 | port) -> its endpoint id hash,
    // and an endpoint id hash -> its address.
    std::unordered_map<uint64_t, uint64_t> sourceHashes;
    std::unordered_map<uint64_t, AlsaPortAddress> addressesByHash;
    int32_t inputPoolSize = 0;                  // events the kernel holds for us before it overflows
    std::atomic<uint64_t> inputEventsLost{0};   // no lock; lost to input overflows since the session opened
    std::vector<AlsaConnection> connectedInputs;
    std::vector<AlsaConnection> connectedOutputs;
    std::array<std::shared_ptr<LoopbackEndpoint>, kMaxLoopbackEndpoints> loopbacks;
};

AlsaMidiSession& GetAlsaMidiSession();

// UI thread, before any other thread uses the session. 0 on success; 1 after
// a failure has been reported (the session is then closed again).
int InitializeAlsaMidiSession();
// Safe on a closed or half-opened session, and twice.
void ShutdownAlsaMidiSession();
// Incoming events the kernel may hold for the client while the input thread
// is busy: the most it allows, for bursts.
inline constexpr int kAlsaInputPool = 2000;

// A readable port's key in `sourceHashes`.
inline uint64_t AlsaAddressKey(int client, int port)
{
    return (uint64_t(uint32_t(client)) << 32) | uint32_t(port);
}

// Removes every recorded subscription of "Tarnwick Input" and "Tarnwick Output".
// The caller holds the session's mutex.
void DisconnectAllPorts();

// Steps of the opening, for tests that make one of them fail.
enum class AlsaOpenStep : int {
    None = 0,
    Open,
    ClientId,
    Ports,
    Queue,
    TempoAlloc,
    TempoApply,
    QueueStart,
    Announce,
    InputThread,
};
// Test seam: the step named here fails as if ALSA had refused it. None in the
// program.
extern std::atomic<AlsaOpenStep> AlsaOpenFailureForTest;

} // namespace Midi
