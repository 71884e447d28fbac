#include "model/vst_command_writer.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "core/platform/platform.h"
#include "model/vst_bridge_files.h"

namespace {

struct PendingCommand {
    uint64_t revision = 0;
    nlohmann::json modifiers;
    nlohmann::json processors;
};

struct CommandWriter {
    std::mutex mutex;
    std::condition_variable wake;  // work or the stop for the thread
    std::condition_variable done;  // the queue ran empty, for flushes
    std::map<std::string, PendingCommand> pending; // by instance id, newest only
    std::unordered_map<std::string, uint64_t> failed;
    bool writing = false;
    bool stopping = false;
    std::thread thread; // UI thread only
};

CommandWriter& Writer()
{
    static CommandWriter* const writer = new CommandWriter(); // never destroyed: no join at exit
    return *writer;
}

void WriterBody()
{
    Tarnwick::Platform::SetCurrentThreadName("Tarnwick VST");
    CommandWriter& w = Writer();
    std::unique_lock lock(w.mutex);
    for (;;) {
        w.wake.wait(lock, [&] { return w.stopping || !w.pending.empty(); });
        if (w.pending.empty())
            return; // stopping, and everything is written
        auto node = w.pending.extract(w.pending.begin());
        w.writing = true;
        lock.unlock();
        const PendingCommand& command = node.mapped();
        const bool written =
            SendVstInstanceCommand(node.key(), command.revision, command.modifiers, command.processors);
        lock.lock();
        w.writing = false;
        if (!written)
            w.failed[node.key()] = command.revision;
        else if (auto it = w.failed.find(node.key()); it != w.failed.end() && it->second <= command.revision)
            w.failed.erase(it);
        if (w.pending.empty())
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
    w.done.wait(lock, [&] { return w.pending.empty() && !w.writing; });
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
