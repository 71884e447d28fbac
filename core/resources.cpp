/*
 * Maps each resource id to a file in the resources folder beside the executable, reads that file
 * once under a size limit chosen by its kind, and keeps the bytes in a store so later calls get
 * the same span. LoadResource keeps one static store and uses the real executable directory.
 * LoadResourceFrom does the work: it checks the cache, looks up the name, finds the folder, reads
 * the file and caches it. Each span points into a string owned through a unique_ptr in the store's
 * map.
 */
#include "core/resources.h"

#include "core/data_file.h"
#include "core/platform/platform.h"

namespace {

struct ResourceEntry {
    ResourceId id;
    const char* fileName;
};

// ResourceFileName scans this table row by row and returns the first match, so the order of rows
// does not matter.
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
// A row added or removed must change this count as well, or the build stops.
static_assert(std::size(ResourceTable) == 18);

// The piano bank, the two profile tables and the eight locales each get their own read limit;
// anything else, the fonts included, gets the general resource limit.
DataFileLimits ResourceLimits(ResourceId id)
{
    switch (id) {
    case kResourcePianoBank:
        return FileLimits::SoundFont;
    case kResourceVelocityProfiles:
    case kResourceAftertouchProfiles:
        return FileLimits::ProfileTable;
    case kResourceLocaleEnUs:
    case kResourceLocaleJaJp:
    case kResourceLocaleFrFr:
    case kResourceLocaleDeDe:
    case kResourceLocaleEs419:
    case kResourceLocalePtBr:
    case kResourceLocaleZhCn:
    case kResourceLocaleKoKr:
        return FileLimits::Locale;
    default:
        return FileLimits::Resource;
    }
}

// A view of the string's own buffer without a copy; it stays valid only while that string is
// neither changed nor freed.
std::span<const uint8_t> BytesOf(const std::string& text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

} // namespace

const char* ResourceFileName(ResourceId id)
{
    for (const ResourceEntry& row : ResourceTable)
        if (row.id == id)
            return row.fileName;
    return nullptr;
}

std::filesystem::path FindResourceFolder(const std::filesystem::path& executableDirectory)
{
    // The first of these that is a directory wins, even when the wanted file is not in it. The
    // error_code makes a failed check count as "not a directory" rather than throw.
    for (const char* candidate : {"resources", "../share/tarnwick/resources", "../Resources"}) {
        std::filesystem::path folder = executableDirectory / candidate;
        std::error_code ec;
        if (std::filesystem::is_directory(folder, ec))
            return folder;
    }
    return {};
}

std::span<const uint8_t> LoadResourceFrom(ResourceStore& store, ResourceId id,
                                          const std::filesystem::path& executableDirectory)
{
    if (auto it = store.entries.find(id); it != store.entries.end())
        return BytesOf(*it->second);
    const char* fileName = ResourceFileName(id);
    if (!fileName)
        return {};
    std::filesystem::path folder = FindResourceFolder(executableDirectory);
    if (folder.empty())
        return {};
    DataFile file = ReadDataFile(folder / fileName, ResourceLimits(id));
    // A failed read or an empty file gives an empty span and is not cached, so the next call reads
    // the disk again.
    if (file.status != DataFileStatus::Read || file.bytes.empty())
        return {};
    // One read of the whole file: the fonts are megabytes.
    auto bytes = std::make_unique<std::string>(std::move(file.bytes));
    // The span is taken before the pointer moves into the map: only the unique_ptr moves, so the
    // string's buffer stays where it is.
    std::span<const uint8_t> span = BytesOf(*bytes);
    store.entries.emplace(id, std::move(bytes));
    return span;
}

std::span<const uint8_t> LoadResource(ResourceId id)
{
    static ResourceStore cache;
    if (auto it = cache.entries.find(id); it != cache.entries.end())
        return BytesOf(*it->second);
    if (!ResourceFileName(id))
        return {}; // no disk access for an id outside the table
    return LoadResourceFrom(cache, id, Tarnwick::Platform::GetExecutableDirectory());
}
