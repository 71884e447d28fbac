#include "core/resources.h"

#include <fstream>
#include <iterator>

#include "core/platform/platform.h"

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
static_assert(std::size(ResourceTable) == 18);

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
        return *it->second;
    const char* fileName = ResourceFileName(id);
    if (!fileName)
        return {};
    std::filesystem::path folder = FindResourceFolder(executableDirectory);
    if (folder.empty())
        return {};
    std::ifstream in(folder / fileName, std::ios::binary);
    if (!in)
        return {};
    // One read of the whole file: the fonts are megabytes, and a byte-wise
    // copy made every new GUI context (tests above all) slow.
    auto bytes = std::make_unique<std::vector<uint8_t>>();
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size <= 0 || !in)
        return {};
    bytes->resize(static_cast<size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes->data()), size))
        return {};
    if (bytes->empty())
        return {};
    std::span<const uint8_t> span(*bytes);
    store.entries.emplace(id, std::move(bytes));
    return span;
}

std::span<const uint8_t> LoadResource(ResourceId id)
{
    static ResourceStore cache;
    if (auto it = cache.entries.find(id); it != cache.entries.end())
        return *it->second;
    if (!ResourceFileName(id))
        return {}; // no disk access for an id outside the table
    return LoadResourceFrom(cache, id, Tarnwick::Platform::GetExecutableDirectory());
}
