#pragma once
// Plug-in command files leave through a writer thread of their own, so that no
// frame waits for the disk: each command still goes through the checks and the
// atomic write of WriteVstInstanceCommand, on that thread. A command queued for
// an instance replaces one of it not yet written (the plug-in only ever wants
// the newest), and everything queued is written before the writer stops.
// A command the folder does not take (read-only, full, not a folder) is told
// once with the reason and tried again in the background, after a pause that
// grows to 5 s, until it is written or a newer one replaces it; once written
// after such a failure, an INFO says so.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// UI thread. Hands the command to the writer (started on first use). False,
// with nothing queued, when the id or the lists are refused outright.
bool QueueVstInstanceCommand(const std::string& instanceId, uint64_t revision, nlohmann::json modifiers,
                             nlohmann::json processors);

// The revision of the newest command for the instance that was refused (its
// instance file gone or changed), given once; empty when none was refused
// since, or a later one was written.
std::optional<uint64_t> TakeFailedVstInstanceCommand(const std::string& instanceId);

// Returns once every command queued before the call has been tried at least
// once (written, refused, or waiting to be tried again).
void FlushVstInstanceCommands();

// How often the command waiting for the instance has failed so far (0 when
// none waits): the tries in the background can be seen going on.
uint32_t VstInstanceCommandTries(const std::string& instanceId);

// At quit: writes what is queued (one last try for what waits to be tried
// again) and ends the thread. A later command starts it again.
void StopVstCommandWriter();
