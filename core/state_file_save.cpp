/*
 * Saves the files that keep the user's state, and keeps each failure from being logged on every
 * retry. FailingFiles maps each path whose saves are failing to the set of reasons already logged,
 * guarded by FailingMutex. A failed save logs only a reason new to that set. A later save that
 * succeeds, or EndStateFileFailure, removes the path and logs one INFO. RetriesEnded chooses the
 * wording of that ERROR line.
 */
#include "core/state_file_save.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include <fmt/format.h>

#include "core/file_io.h"
#include "core/log.h"

namespace {

// The reasons told since a file's saves began to fail; gone once it is written.
std::mutex FailingMutex;
// A function-local static, reached only while FailingMutex is held.
std::map<std::filesystem::path, std::set<std::string>>& FailingFiles()
{
    static std::map<std::filesystem::path, std::set<std::string>> files;
    return files;
}

// Read only when a failure is logged; once set, it stays set.
std::atomic<bool> RetriesEnded{false};

} // namespace

void EndStateFileRetries()
{
    RetriesEnded.store(true);
}

void EndStateFileFailure(const std::filesystem::path& path)
{
    std::lock_guard lock(FailingMutex);
    if (FailingFiles().erase(path) > 0)
        LogMessage(INFO, fmt::format("{} needs no writing any more: the change that could not be saved was undone.",
                                     path.string()));
}

bool SaveStateFile(const std::filesystem::path& path, std::string_view bytes, std::string_view what)
{
    if (path.empty())
        return false;
    std::string why;
    // When keeping the copy fails, the write is not tried; either step puts its reason into `why`.
    const bool saved = KeepCopyBeforeReplacing(path, &why) && WriteFileAtomically(path, bytes, ".tmp", &why);
    std::lock_guard lock(FailingMutex);
    if (saved) {
        if (FailingFiles().erase(path) > 0)
            LogMessage(INFO, fmt::format("{} is written again.", path.string()));
        return true;
    }
    // insert reports true only for a reason not yet in the path's set. For example, a first
    // "permission denied" logs, a repeat of it logs nothing, and a new reason logs once.
    if (FailingFiles()[path].insert(why).second)
        LogMessage(ERROR, fmt::format("Could not save {} to {}: {}. {}", what, path.string(), why,
                                      RetriesEnded.load() ? "It is not tried again: the program is quitting."
                                                          : "It is tried again every half second until it is written."));
    return false;
}
