#include "model/vst_command_writer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

#include <fmt/format.h>

#include "core/log.h"
#include "core/platform/platform.h"
#include "model/vst_bridge_files.h"

namespace {

using Clock = std::chrono::steady_clock;

// A command that could not be written is tried again after this pause,
// doubled each time up to the longest.
constexpr auto kFirstRetry = std::chrono::milliseconds(250);
constexpr auto kLongestRetry = std::chrono::seconds(5);

struct PendingCommand {
    uint64_t revision = 0;
    nlohmann::json modifiers;
    nlohmann::json processors;
    uint32_t tries = 0;        // failed writes so far
    Clock::time_point dueAt{}; // not before this
};

struct CommandWriter {
    std::mutex mutex;
    std::condition_variable wake;  // work or the stop for the thread
    std::condition_variable done;  // every command was tried, for flushes
    std::map<std::string, PendingCommand> pending; // by instance id, newest only
    std::unordered_map<std::string, uint64_t> failed; // refused: the editor decides
    std::set<std::string> warned; // ids whose write failure was told
    bool writing = false;
    bool stopping = false;
    std::thread thread; // UI thread only
};

CommandWriter& Writer()
{
    static CommandWriter* const writer = new CommandWriter(); // never destroyed: no join at exit
    return *writer;
}

// Every queued command has been tried at least once.
bool AllTried(const CommandWriter& w)
{
    return !w.writing && std::all_of(w.pending.begin(), w.pending.end(),
                                     [](const auto& entry) { return entry.second.tries > 0; });
}

// The command due first, or end when none is due; `next` gets the earliest time.
std::map<std::string, PendingCommand>::iterator DueCommand(CommandWriter& w, Clock::time_point now,
                                                          Clock::time_point& next)
{
    next = Clock::time_point::max();
    for (auto it = w.pending.begin(); it != w.pending.end(); ++it) {
        if (w.stopping || it->second.dueAt <= now)
            return it;
        next = std::min(next, it->second.dueAt);
    }
    return w.pending.end();
}

// Lock held. What one attempt's outcome does to the queue and the log.
void Settle(CommandWriter& w, std::map<std::string, PendingCommand>::node_type node, VstCommandOutcome outcome,
            const std::string& why)
{
    const std::string& id = node.key();
    PendingCommand& command = node.mapped();
    if (outcome == VstCommandOutcome::Written) {
        if (auto it = w.failed.find(id); it != w.failed.end() && it->second <= command.revision)
            w.failed.erase(it);
        if (w.warned.erase(id))
            LogMessage(INFO, fmt::format("The edits for plug-in instance {} reached its command file.", id));
        return;
    }
    if (outcome == VstCommandOutcome::Refused) {
        w.failed[id] = command.revision;
        return;
    }
    if (w.warned.insert(id).second)
        LogWarning(fmt::format("Could not write the command file of plug-in instance {}: {}. The edits wait and are "
                               "written as soon as the folder takes them.",
                               id, why));
    if (w.stopping) {
        LogWarning(fmt::format("The latest edits for plug-in instance {} could not be written before quitting.", id));
        return;
    }
    if (w.pending.count(id))
        return; // a newer command came meanwhile: it replaces this one
    ++command.tries;
    command.dueAt = Clock::now() + std::min<Clock::duration>(kFirstRetry * (1u << std::min(command.tries - 1, 8u)),
                                                             kLongestRetry);
    w.pending.insert(std::move(node));
}

void WriterBody()
{
    Tarnwick::Platform::SetCurrentThreadName("Tarnwick VST");
    CommandWriter& w = Writer();
    std::unique_lock lock(w.mutex);
    for (;;) {
        if (w.pending.empty()) {
            if (w.stopping)
                return; // everything is written or given up
            w.wake.wait(lock, [&] { return w.stopping || !w.pending.empty(); });
            continue;
        }
        Clock::time_point next;
        auto due = DueCommand(w, Clock::now(), next);
        if (due == w.pending.end()) {
            w.wake.wait_until(lock, next);
            continue;
        }
        auto node = w.pending.extract(due);
        w.writing = true;
        lock.unlock();
        const PendingCommand& command = node.mapped();
        std::string why;
        const VstCommandOutcome outcome =
            WriteVstInstanceCommand(node.key(), command.revision, command.modifiers, command.processors, &why);
        lock.lock();
        w.writing = false;
        Settle(w, std::move(node), outcome, why);
        if (AllTried(w))
            w.done.notify_all();
    }
}

} // namespace

bool QueueVstInstanceCommand(const std::string& instanceId, uint64_t revision, nlohmann::json modifiers,
                             nlohmann::json processors)
{
    if (!IsValidVstInstanceId(instanceId) || !modifiers.is_array() || !processors.is_array())
        return false;
    CommandWriter& w = Writer();
    {
        std::lock_guard lock(w.mutex);
        w.pending[instanceId] = PendingCommand{revision, std::move(modifiers), std::move(processors)};
    }
    w.wake.notify_one();
    if (!w.thread.joinable())
        w.thread = std::thread(WriterBody);
    return true;
}

std::optional<uint64_t> TakeFailedVstInstanceCommand(const std::string& instanceId)
{
    CommandWriter& w = Writer();
    std::lock_guard lock(w.mutex);
    auto it = w.failed.find(instanceId);
    if (it == w.failed.end())
        return std::nullopt;
    uint64_t revision = it->second;
    w.failed.erase(it);
    return revision;
}

void FlushVstInstanceCommands()
{
    CommandWriter& w = Writer();
    std::unique_lock lock(w.mutex);
    if (!w.thread.joinable())
        return;
    w.done.wait(lock, [&] { return AllTried(w); });
}

uint32_t VstInstanceCommandTries(const std::string& instanceId)
{
    CommandWriter& w = Writer();
    std::lock_guard lock(w.mutex);
    auto it = w.pending.find(instanceId);
    return it == w.pending.end() ? 0 : it->second.tries;
}

void StopVstCommandWriter()
{
    CommandWriter& w = Writer();
    if (!w.thread.joinable())
        return;
    {
        std::lock_guard lock(w.mutex);
        w.stopping = true;
    }
    w.wake.notify_one();
    w.thread.join();
    std::lock_guard lock(w.mutex);
    w.stopping = false;
}
