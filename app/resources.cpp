/*
 * Maps resource ids to file names and loads those files from a folder found beside the executable.
 * LoadResource looks in a process-wide cache first. On a miss it finds the id's row, locates the
 * folder, reads the whole file and caches it, so a resource that loads is read from disk once.
 */
#include "app/resources.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <vector>

#include "app/platform/platform.h"

namespace {

struct ResourceEntry {
    ResourceId id;
    const char* fileName;
};

constexpr ResourceEntry ResourceTable[] = {
    {102, "Inter_18pt-Regular.ttf"},
    {109, "RobotoMono-Regular.ttf"},
    {103, "Font Awesome 7 Free-Solid-900.otf"},
    {106, "NotoSansJP-Regular.ttf"},
    {115, "NotoSansKR-Regular.ttf"},
    {116, "NotoSansSC-Regular.ttf"},
    {110, "BravuraText.otf"},
    {117, "piano.sf2"},
    {104, "locales/en-US.json"},
    {105, "locales/ja-JP.json"},
    {107, "locales/fr-FR.json"},
    {108, "locales/de-DE.json"},
    {111, "locales/es-419.json"},
    {112, "locales/pt-BR.json"},
    {113, "locales/zh-CN.json"},
    {114, "locales/ko-KR.json"},
    {118, "velocity_profiles.json"},
    {119, "aftertouch_profiles.json"},
};
// Guards the row count, which has one row per id of the resources.h enum.
static_assert(std::size(ResourceTable) == 18);

// Entries are never replaced: each holds its bytes behind a pointer of its
// own, so a span handed out stays put while the map grows.
std::unordered_map<ResourceId, std::unique_ptr<std::vector<uint8_t>>>& ResourceCache()
{
    static std::unordered_map<ResourceId, std::unique_ptr<std::vector<uint8_t>>> cache;
    return cache;
}

std::filesystem::path FindResourceFolder()
{
    std::filesystem::path exeDir = Tarnwick::Platform::GetExecutableDirectory();
    // Tried in this order; the first that is a directory wins, and a filesystem error counts as
    // not found.
    for (const char* candidate : {"resources", "../share/tarnwick/resources", "../Resources"}) {
        std::filesystem::path folder = exeDir / candidate;
        std::error_code ec;
        if (std::filesystem::is_directory(folder, ec))
            return folder;
    }
    return {};
}

} // namespace

std::span<const uint8_t> LoadResource(ResourceId id)
{
    auto& cache = ResourceCache();
    if (auto it = cache.find(id); it != cache.end())
        return *it->second;

    const ResourceEntry* entry = nullptr;
    // A linear scan; with a duplicated id the last matching row would be used.
    for (const ResourceEntry& row : ResourceTable)
        if (row.id == id)
            entry = &row;
    if (!entry)
        return {};

    // The folder is searched for again on each uncached load, including after an earlier failure.
    std::filesystem::path folder = FindResourceFolder();
    if (folder.empty())
        return {};
    std::ifstream in(folder / entry->fileName, std::ios::binary);
    if (!in)
        return {};
    auto bytes = std::make_unique<std::vector<uint8_t>>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // An empty file counts as missing: it is not cached and cannot be told apart from a failed
    // read.
    if (bytes->empty())
        return {};
    std::span<const uint8_t> span(*bytes);
    cache.emplace(id, std::move(bytes));
    return span;
}
