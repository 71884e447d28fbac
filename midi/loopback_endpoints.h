#pragma once
// Loopback endpoints: pairs of sequencer ports ("<name> Output" other programs
// read, "<name> Input" they write) that also link one route's output to
// another route's input, since "Tarnwick Input" reads every endpoint's output.
#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

namespace Midi {

// ALSA keeps 63 bytes of a port name; a name leaves room for " Output".
inline constexpr size_t kMaxLoopbackNameBytes = 63 - 7;

// `name` cut to at most `maxBytes` bytes without splitting a UTF-8 sequence.
std::string TruncateUtf8(std::string_view name, size_t maxBytes);

// The wanted name of slot s: the first non-empty custom name of a port record
// of that slot (cut to kMaxLoopbackNameBytes), else "Tarnwick <s + 1>".
std::string WantedLoopbackName(int slot);

// UI thread: creates, renames and deletes endpoints until the sequencer holds
// exactly the first `numEndpoints` slots with their wanted names.
void SyncLoopbackEndpoints();

// Test seam: makes one step of every endpoint creation fail as if ALSA had
// refused it.
enum class LoopbackCreateStep : int { None = 0, Output, Input, Connect };
extern std::atomic<LoopbackCreateStep> LoopbackFailureForTest;

} // namespace Midi
