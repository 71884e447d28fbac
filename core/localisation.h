#pragma once
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

// Translated texts of the user interface (UI thread only).
//
// en-US is always loaded first and the chosen language is laid over it, so a
// key missing from the chosen language shows the English text and a key
// missing from both shows the key itself.
//
// Sections: tables / loading / lookups / formatting.

// [SECTION] Tables

struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using TranslationMap = std::unordered_map<std::string, std::string, StringHash, std::equal_to<>>;

struct LanguageEntry {
    const char* code;
    const char* labelKey;
};
inline constexpr LanguageEntry LanguageTable[] = {
    {"en-US", "settings.language.en_us"}, {"es-419", "settings.language.es_419"},
    {"pt-BR", "settings.language.pt_br"}, {"zh-CN", "settings.language.zh_cn"},
    {"ko-KR", "settings.language.ko_kr"}, {"ja-JP", "settings.language.ja_jp"},
    {"fr-FR", "settings.language.fr_fr"}, {"de-DE", "settings.language.de_de"},
};
static_assert(std::size(LanguageTable) == 8);

// True for the eight codes of LanguageTable, compared exactly.
bool IsKnownLanguageCode(std::string_view code);

// [SECTION] Loading

// The folder of extra locale files ("<code>.json"), beside the executable.
void SetLocalesDirectory(std::filesystem::path directory);

// Rebuilds the translations: en-US, then the code laid over it. The code
// becomes part of a file path, so only LanguageTable codes are accepted; any
// other code leaves the English texts and returns false.
bool LoadLocale(std::string_view code);

// The built-in resource id of a code, or 0.
int32_t LocaleResourceId(std::string_view code);
bool LoadLocaleResource(std::string_view code, TranslationMap& table);
bool LoadLocaleFile(const std::filesystem::path& path, TranslationMap& table);
// Lays one {"strings": {...}} document into the table; false on any JSON
// error, on a "strings" that is not an object, or at the first non-text value
// (the members sorting before it stay assigned).
bool ParseLocaleJson(std::istream& in, TranslationMap& table);
bool ParseLocaleText(std::string_view text, TranslationMap& table);

// [SECTION] Lookups

// The key's text, or the key itself. Valid until the next LoadLocale (and
// through the rest of the frame in which that happens).
const char* Tr(const char* key);

// [SECTION] Formatting

// Appends one argument's piece to a cache key: its "{}" form prefixed by its
// byte length and ":", so different splits of the same text never collide.
template <typename T> void AppendTrFormatKeyArg(std::string& cacheKey, const T& argument)
{
    std::string piece = fmt::format("{}", argument);
    cacheKey += std::to_string(piece.size());
    cacheKey += ':';
    cacheKey += piece;
}

// The cached text for the cache key, formatting `format` with the arguments
// on a miss. A translation whose fields do not fit the arguments yields the
// raw translated text instead of throwing.
const std::string& TrFormatCached(std::string cacheKey, const char* format, fmt::format_args args);

// Tr(key) used as a format string. The result stays valid at least until the
// frame ends (EndTrFormatFrame), even if the cache is emptied meanwhile.
template <typename... Args> const std::string& TrFormat(const char* key, const Args&... args)
{
    std::string cacheKey = key;
    (AppendTrFormatKeyArg(cacheKey, args), ...);
    return TrFormatCached(std::move(cacheKey), Tr(key), fmt::make_format_args(args...));
}

// Called once per frame by the frame driver: texts retired by a cache
// emptying or a language change earlier in the frame are released here.
void EndTrFormatFrame();

// The number of cached formatted texts.
size_t TrFormatCacheSize();

// The live table, for tests that need texts of their own.
TranslationMap& CurrentTranslations();
// Puts `table` in place of the live one as a language change does, so that no
// text formatted from the old table is handed out again: for a test that
// brings texts of its own, or gives back the ones it found.
void ReplaceTranslations(TranslationMap table);
