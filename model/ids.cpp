#include "model/ids.h"

#include <mutex>
#include <random>

namespace {

std::mt19937_64 MakeSeededEngine()
{
    std::random_device source;
    uint64_t high = source();
    uint64_t low = source();
    return std::mt19937_64((high << 32) | (low & 0xFFFFFFFFu));
}

} // namespace

uint64_t NewId()
{
    // One engine per thread: the UI thread, the ALSA input thread and the
    // worker all draw ids, and a shared unguarded engine would be a data race.
    thread_local std::mt19937_64 engine = MakeSeededEngine();
    return engine();
}

uint64_t GenerateUniqueId()
{
    static std::mutex mutex;
    static std::mt19937_64 engine = MakeSeededEngine();
    std::lock_guard lock(mutex);
    return engine();
}
