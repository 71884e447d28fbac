#pragma once
// Keeps the sequencer subscriptions of "Tarnwick Input" and "Tarnwick Output"
// equal to the enabled, available external ports of MasterPortList.
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "midi/alsa_session.h"

namespace Midi {

// UI thread.
void SyncPortConnections();

// Lock held: disconnects entries no longer wanted, connects wanted ones that
// are not connected yet (entries whose connection failed stay and are retried).
void ApplyAlsaConnections(std::vector<AlsaConnection>& list, const std::map<std::string, AlsaPortAddress>& wanted,
                          bool isInput);

// Subscribe and unsubscribe calls made by ApplyAlsaConnections since start;
// tests use it to see that an unchanged synchronisation costs nothing.
extern std::atomic<uint64_t> AlsaSubscriptionCallCount;

} // namespace Midi
