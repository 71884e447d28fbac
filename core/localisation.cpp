// Translation tables, locale loading and cached translated formatting.
#include "core/localisation.h"

#include <deque>
#include <istream>
#include <iterator>
#include <span>

#include <nlohmann/json.hpp>

#include "core/data_file.h"
#include "core/log.h"
#include "core/resources.h"

namespace {

using FormattedMap = std::unordered_map<std::string, std::string, StringHash, std::equal_to<>>;

// The live table that Tr searches. LoadLocale fills it with en-US and then overwrites those
// entries with the chosen code's texts, so both languages share one map.
TranslationMap TranslationTable;
// Maps a cache key (the translation key plus length-prefixed argument pieces) to its formatted
// text. The references that TrFormatCached returns point into this map's nodes.
FormattedMap FormattedTextCache;
// Empty until SetLocalesDirectory is called. While it is empty, LoadLocale never looks for a
// locale file.
std::filesystem::path LocalesDirectory;

// A text handed out earlier in a frame must outlive a cache emptying or a
// language change later in the same frame (an immediate-mode window may still
// hold it). Emptied maps wait here until the frame ends; the map nodes keep
// their addresses when moved. Bounded in case no frame driver calls
// EndTrFormatFrame (tests, start-up).
constexpr size_t kMaxRetired = 8;
// Each retirement adds at the back, and past kMaxRetired the oldest map is freed. Without
// EndTrFormatFrame, each deque therefore holds at most eight maps.
std::deque<FormattedMap> RetiredCaches;
std::deque<TranslationMap> RetiredTables;

// When the cache reaches this size, the next miss retires the whole map rather than evicting
// single entries, so texts already handed out stay alive.
constexpr size_t kCacheLimit = 512;

// Skipping an empty map keeps a change on an empty cache from pushing a still-needed map out of
// the deque. Assigning a fresh Map after the move puts the source back in a known empty state.
template <typename Map> void Retire(Map& map, std::deque<Map>& retired)
{
    if (map.empty())
        return;
    retired.push_back(std::move(map));
    map = Map();
    if (retired.size() > kMaxRetired)
        retired.pop_front();
}

struct LocaleResource {
    const char* code;
    ResourceId id;
};
// The static_assert below checks only that the counts match, not that each LanguageTable code is
// listed here.
constexpr LocaleResource kLocaleResources[] = {
    {"en-US", kResourceLocaleEnUs}, {"es-419", kResourceLocaleEs419}, {"pt-BR", kResourceLocalePtBr},
    {"zh-CN", kResourceLocaleZhCn}, {"ko-KR", kResourceLocaleKoKr},   {"ja-JP", kResourceLocaleJaJp},
    {"fr-FR", kResourceLocaleFrFr}, {"de-DE", kResourceLocaleDeDe},
};
static_assert(std::size(kLocaleResources) == std::size(LanguageTable));

} // namespace

bool IsKnownLanguageCode(std::string_view code)
{
    for (const LanguageEntry& entry : LanguageTable)
        if (code == entry.code)
            return true;
    return false;
}

void SetLocalesDirectory(std::filesystem::path directory) { LocalesDirectory = std::move(directory); }

int32_t LocaleResourceId(std::string_view code)
{
    for (const LocaleResource& entry : kLocaleResources)
        if (code == entry.code)
            return entry.id;
    return 0;
}

// The parse problem text is discarded, so every failure shows only as false. Each string
// overwrites the entry with the same key, which is how a chosen language replaces en-US texts. A
// non-string value stops the loop, but members already inserted stay.
bool ParseLocaleText(std::string_view text, TranslationMap& table)
{
    std::string problem;
    nlohmann::json document = ParseDataFileJson(text, FileLimits::Locale, problem);
    if (!document.is_object())
        return false;
    auto strings = document.find("strings");
    if (strings == document.end() || !strings->is_object())
        return false;
    for (const auto& [key, value] : strings->items()) {
        if (!value.is_string())
            return false;
        table.insert_or_assign(key, value.get<std::string>());
    }
    return true;
}

bool ParseLocaleJson(std::istream& in, TranslationMap& table)
{
    std::string text;
    try {
        // An exception thrown while reading the stream becomes false instead of propagating.
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        return false;
    }
    return ParseLocaleText(text, table);
}

bool LoadLocaleResource(std::string_view code, TranslationMap& table)
{
    int32_t id = LocaleResourceId(code);
    if (id == 0)
        return false;
    std::span<const uint8_t> bytes = LoadResource(id);
    // An empty resource counts as no built-in file.
    if (bytes.empty())
        return false;
    return ParseLocaleText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), table);
}

bool LoadLocaleFile(const std::filesystem::path& path, TranslationMap& table)
{
    DataFile file = ReadDataFile(path, FileLimits::Locale);
    // A file that reads but is not a locale document is turned into Unreadable, so that the one
    // warning below covers both cases. Any other status returns false without a warning.
    if (file.status == DataFileStatus::Read && !ParseLocaleText(file.bytes, table)) {
        file.status = DataFileStatus::Unreadable;
        file.problem = "it is not a language file of texts";
    }
    if (file.status == DataFileStatus::Unreadable)
        LogWarning(fmt::format("Could not read the language file {}: {}", path.string(), file.problem));
    return file.status == DataFileStatus::Read;
}

bool LoadLocale(std::string_view code)
{
    // Both maps are retired before loading, so texts handed out earlier in this frame survive. An
    // unknown code still returns false with the English texts loaded.
    Retire(TranslationTable, RetiredTables);
    Retire(FormattedTextCache, RetiredCaches);
    if (!LoadLocaleResource("en-US", TranslationTable))
        return false;
    if (code == "en-US")
        return true;
    if (!IsKnownLanguageCode(code))
        return false;
    if (LoadLocaleResource(code, TranslationTable))
        return true;
    // A known language whose built-in file is missing may come from the
    // extra locales folder.
    if (LocalesDirectory.empty())
        return false;
    // For example, "de-DE" with directory /d reads /d/de-DE.json. Because of the
    // IsKnownLanguageCode check above, the code cannot add path parts.
    return LoadLocaleFile(LocalesDirectory / (std::string(code) + ".json"), TranslationTable);
}

const char* Tr(const char* key)
{
    auto it = TranslationTable.find(std::string_view(key));
    return it == TranslationTable.end() ? key : it->second.c_str();
}

const std::string& TrFormatCached(std::string cacheKey, const char* format, fmt::format_args args)
{
    if (auto it = FormattedTextCache.find(cacheKey); it != FormattedTextCache.end())
        return it->second;
    // Retiring before the insert leaves a fresh map holding only this text, so the reference
    // returned below points into the live map.
    if (FormattedTextCache.size() >= kCacheLimit)
        Retire(FormattedTextCache, RetiredCaches);
    std::string text;
    try {
        text = fmt::vformat(format, args);
    } catch (const fmt::format_error&) {
        // A translation whose fields do not fit its arguments: show it raw
        // rather than take the frame down.
        text = format;
    }
    return FormattedTextCache.emplace(std::move(cacheKey), std::move(text)).first->second;
}

void EndTrFormatFrame()
{
    // After this, texts handed out before a cache emptying or language change in this frame no
    // longer stay alive.
    RetiredCaches.clear();
    RetiredTables.clear();
}

size_t TrFormatCacheSize() { return FormattedTextCache.size(); }

TranslationMap& CurrentTranslations() { return TranslationTable; }

void ReplaceTranslations(TranslationMap table)
{
    Retire(TranslationTable, RetiredTables);
    Retire(FormattedTextCache, RetiredCaches);
    TranslationTable = std::move(table);
}
