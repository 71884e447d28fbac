#pragma once
// Plug-in command files leave through a writer thread of their own, so that no
// frame waits for the disk: each command still goes through the checks and the
// atomic write of SendVstInstanceCommand, on that thread. A command queued for
// an instance replaces one of it not yet written (the plug-in only ever wants
// the newest), and everything queued is written before the writer stops.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// UI thread. Hands the command to the writer (started on first use). False,
// with nothing queued, when the id or the lists are refused outright.
bool QueueVstInstanceCommand(const std::string& instanceId, uint64_t revision, nlohmann::json modifiers,
                             nlohmann::json processors);

// The revision of the newest command for the instance that could not be
// written (its instance file gone or changed, the disk full), given once;
// empty when none failed since, or a later one was written.
std::optional<uint64_t> TakeFailedVstInstanceCommand(const std::string& instanceId);

// Returns once every command queued before the call has been written or has failed.
void FlushVstInstanceCommands();

// At quit: writes what is queued and ends the thread. A later command starts it again.
void StopVstCommandWriter();
