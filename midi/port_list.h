#pragma once
// Bringing MasterPortList in line with what the sequencer offers, and handing
// it to the engine.
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "model/port.h"

// UI thread: hands an immutable copy of MasterPortList to the engine.
void PublishPortList();

namespace Midi {

// UI thread: reloads config.json, enumerates the sequencer, adds the loopback
// and keyboard records, merges by key, warns about enabled ports that are
// missing, rebuilds the address map and publishes the list.
void RefreshAlsaMidiPorts();

// Keys of enabled ports already warned about as unavailable.
std::unordered_set<uint64_t>& WarnedUnavailablePorts();

// The merge of a refresh: `offered` (keyboard, sequencer ports, loopbacks)
// into `master` by key, keeping custom names and switches, then the
// unavailable/available-again messages against `warned`, which it updates.
void MergeOfferedPorts(std::vector<Port>& master, const std::vector<Port>& offered,
                       std::unordered_set<uint64_t>& warned);

} // namespace Midi
