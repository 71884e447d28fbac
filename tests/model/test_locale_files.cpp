// Checks the shipped locale files against the code and against each other:
// every key the code translates exists in en-US, every language has exactly
// en-US's keys, each with a text, and every translation keeps the replacement
// fields of the English text and fits its arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/localisation.h"
#include "model/profile_tables.h"

namespace fs = std::filesystem;

namespace {

// Root of the source tree, given by the TARNWICK_SOURCE_DIR macro; locale files, profile tables
// and scanned sources are all found relative to it.
const fs::path kSource = TARNWICK_SOURCE_DIR;

// Reads the whole file as bytes; a file that cannot be opened yields an empty string, which
// json::parse then rejects by throwing.
std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

using Strings = std::map<std::string, std::string>;

// Every locale file by code, its "strings" read as texts.
std::map<std::string, Strings> LoadLocaleFiles()
{
    std::map<std::string, Strings> files;
    for (const LanguageEntry& language : LanguageTable) {
        fs::path path = kSource / "resources" / "locales" / (std::string(language.code) + ".json");
        nlohmann::json document = nlohmann::json::parse(ReadText(path));
        Strings& strings = files[language.code];
        // at() throws if the document has no strings member, and get<std::string>() throws on a
        // non-string value, so a malformed locale file fails the test that loads it.
        for (const auto& [key, value] : document.at("strings").items())
            strings[key] = value.get<std::string>();
    }
    return files;
}

// One Tr or TrFormat call found in the sources: the literal key, its file:line, and whether the
// call was TrFormat.
struct KeyUse {
    std::string key;
    std::string where; // file:line
    bool formatted;
};

std::vector<KeyUse> ScanSourcesForKeys()
{
    // Group 1 is the function name and group 2 the raw key between the quotes, with escaped
    // characters allowed. The scan runs line by line, so the literal must be on the same line as
    // the call.
    static const std::regex kCall(R"(\b(Tr|TrFormat)\(\s*\"((?:[^\"\\]|\\.)*)\")");
    std::vector<KeyUse> uses;
    for (const char* folder : {"model", "engine", "midi", "app", "ui", "audio"}) {
        // Folders that do not exist are skipped instead of making the directory iterator throw.
        if (!fs::is_directory(kSource / folder))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(kSource / folder)) {
            std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h")
                continue;
            std::istringstream in(ReadText(entry.path()));
            int lineNumber = 0;
            for (std::string line; std::getline(in, line);) {
                ++lineNumber;
                // Every match on a line is recorded, so two calls on one line give two uses.
                for (std::sregex_iterator it(line.begin(), line.end(), kCall), end; it != end; ++it)
                    uses.push_back({(*it)[2].str(),
                                    fs::relative(entry.path(), kSource).string() + ":" + std::to_string(lineNumber),
                                    (*it)[1].str() == "TrFormat"});
            }
        }
    }
    return uses;
}

// The replacement fields of a text, sorted: format fields ("{}", "{0}",
// "{:.1f}") and printf conversions ("%d", "%3i", "%.1f"; "%%" is a literal).
// No space flag, so the French "100 % de" is text, not a conversion.
std::vector<std::string> ReplacementFields(const std::string& text)
{
    // %% matches first as one token, so its second % cannot start a conversion, and is then
    // dropped. For example, "50%% of %d" yields just "%d".
    static const std::regex kConversion(R"(%%|%[-+#0]*[0-9]*(?:\.[0-9]+)?[diouxXeEfFgGcs])");
    std::vector<std::string> fields;
    for (std::sregex_iterator it(text.begin(), text.end(), kConversion), end; it != end; ++it)
        if (it->str() != "%%")
            fields.push_back(it->str());
    // Doubled braces are literal and skipped as a pair. A lone { runs to the next }, so "{0}" and
    // "{:.1f}" each become one field; an unclosed { takes the rest of the text and ends the scan.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "{{") == 0 || text.compare(i, 2, "}}") == 0) {
            ++i;
        } else if (text[i] == '{') {
            size_t close = text.find('}', i);
            fields.push_back(text.substr(i, close == std::string::npos ? std::string::npos : close - i + 1));
            if (close == std::string::npos)
                break;
            i = close;
        }
    }
    // Sorting makes the comparison ignore order, so a translation may place its fields
    // differently, but a dropped or extra field still changes the list.
    std::sort(fields.begin(), fields.end());
    return fields;
}

// The argument lists the program formats its keys with, one sample each.
const std::vector<std::pair<std::string, std::function<std::string(const std::string&)>>>& KnownArgumentLists()
{
    using S = std::string;
    // Each lambda formats a text with sample arguments of the types the program passes for that
    // key. fmt::runtime defers checking to run time, where a field with no matching argument or
    // the wrong kind throws fmt::format_error; unused arguments are allowed.
    auto text = [](const S& f) { return fmt::format(fmt::runtime(f), "Text"); };
    auto textText = [](const S& f) { return fmt::format(fmt::runtime(f), "A", "B"); };
    auto unsignedOnly = [](const S& f) { return fmt::format(fmt::runtime(f), 42u); };
    auto unsignedText = [](const S& f) { return fmt::format(fmt::runtime(f), 3u, "Text"); };
    auto intOnly = [](const S& f) { return fmt::format(fmt::runtime(f), -5); };
    auto u64 = [](const S& f) { return fmt::format(fmt::runtime(f), uint64_t{7}); };
    auto u64Int = [](const S& f) { return fmt::format(fmt::runtime(f), uint64_t{7}, 12); };
    auto real = [](const S& f) { return fmt::format(fmt::runtime(f), 63.5); };
    auto textTextUnsigned = [](const S& f) { return fmt::format(fmt::runtime(f), "C3", "G8", 12u); };
    auto alert = [](const S& f) { return fmt::format(fmt::runtime(f), uint64_t{2}, "errors", uint64_t{1}, "warning"); };
    auto lua = [](const S& f) { return fmt::format(fmt::runtime(f), 60, 100.0, 64, 61, 90.5, 1, 62, 80.25, 2); };
    // processor.step_tooltip is listed twice, with an int and with a uint64, so its texts must
    // format with both.
    static const std::vector<std::pair<S, std::function<S(const S&)>>> lists = {
        {"common.knob_button_tooltip", text}, {"common.knob_combo_tooltip", text}, {"common.knob_drag_tooltip", text}, {"update.available", text},
        {"routing.duplicate_name", text}, {"ports.endpoint", text}, {"ports.port", text}, {"ports.type", text},
        {"keyboard.current_notes", text}, {"calibration.velocity_must_increase", text}, {"about.version", text},
        {"ports.port_custom", textText}, {"vst.version_mismatch", textText},
        {"modifier.calibration_point_values_tooltip", textText},
        {"visualizer.samples", unsignedOnly},
        {"calibration.play_level", text}, {"modifier.number", unsignedText},
        {"modifier.active_channels_tooltip", intOnly}, {"processor.step_tooltip", intOnly},
        {"processor.step_tied", u64}, {"processor.step_tooltip", u64},
        {"processor.step_velocity_value", u64Int}, {"processor.step_pitch_degrees_value", u64Int},
        {"processor.step_gate_value", u64Int}, {"processor.step_timing_offset_value", u64Int},
        {"visualizer.average", real}, {"modifier.keys_selected", textTextUnsigned}, {"log.alert_tooltip", alert},
        {"modifier.lua_test_result", lua},
    };
    return lists;
}

TEST(LocaleFiles, EveryKeyTheCodeUsesExistsInEnglish)
{
    std::map<std::string, Strings> files = LoadLocaleFiles();
    const Strings& english = files.at("en-US");
    for (const KeyUse& use : ScanSourcesForKeys())
        EXPECT_TRUE(english.count(use.key))
            << "key \"" << use.key << "\" (used at " << use.where << ") is missing from resources/locales/en-US.json";
    // Also checks every labelKey in LanguageTable, since the scan only finds keys written as
    // literals in Tr calls.
    for (const LanguageEntry& language : LanguageTable)
        EXPECT_TRUE(english.count(language.labelKey))
            << "key \"" << language.labelKey << "\" is missing from resources/locales/en-US.json";
}

// Every language carries every English key with a text of its own, and no
// key English lacks: a missing key would show English in that language.
TEST(LocaleFiles, EveryLanguageHasExactlyTheEnglishKeys)
{
    std::map<std::string, Strings> files = LoadLocaleFiles();
    const Strings& english = files.at("en-US");
    // The loop includes en-US itself, so English texts are also checked for emptiness.
    for (const auto& [code, strings] : files) {
        for (const auto& [key, text] : english)
            EXPECT_TRUE(strings.count(key))
                << "key \"" << key << "\" (\"" << text << "\") is missing from resources/locales/" << code
                << ".json: every key needs all eight translations";
        // This reverse check catches keys left in a translation after English no longer has them.
        for (const auto& [key, text] : strings) {
            EXPECT_TRUE(english.count(key))
                << "key \"" << key << "\" in resources/locales/" << code << ".json is not in en-US.json";
            EXPECT_FALSE(text.empty()) << "key \"" << key << "\" in resources/locales/" << code << ".json is empty";
        }
    }
}

TEST(LocaleFiles, TranslationsKeepTheReplacementFieldsOfTheEnglishText)
{
    std::map<std::string, Strings> files = LoadLocaleFiles();
    const Strings& english = files.at("en-US");
    for (const auto& [code, strings] : files)
        for (const auto& [key, text] : strings) {
            // Keys English lacks are skipped here; EveryLanguageHasExactlyTheEnglishKeys reports
            // them.
            if (english.count(key)) {
                EXPECT_EQ(ReplacementFields(text), ReplacementFields(english.at(key)))
                    << "key \"" << key << "\" in resources/locales/" << code << ".json: \"" << text
                    << "\" has other replacement fields than en-US \"" << english.at(key) << "\"";
            }
        }
}

TEST(LocaleFiles, EveryFormattedTextFormatsWithItsArgumentsInEveryLanguage)
{
    std::map<std::string, Strings> files = LoadLocaleFiles();
    for (const auto& [key, format] : KnownArgumentLists())
        for (const auto& [code, strings] : files) {
            auto it = strings.find(key);
            // A language without the key is skipped; the key tests report it.
            if (it == strings.end())
                continue;
            EXPECT_NO_THROW(format(it->second))
                << "key \"" << key << "\" in resources/locales/" << code << ".json: \"" << it->second
                << "\" does not format with its arguments";
        }
    // A formatted key the list above does not know: it must at least be a
    // well-formed format text.
    for (const KeyUse& use : ScanSourcesForKeys()) {
        if (!use.formatted)
            continue;
        for (const auto& [code, strings] : files) {
            auto it = strings.find(use.key);
            if (it == strings.end())
                continue;
            // This only compares counts, so "}{" passes, and doubled braces add equally to both
            // sides.
            EXPECT_EQ(std::count(it->second.begin(), it->second.end(), '{') -
                          std::count(it->second.begin(), it->second.end(), '}'),
                      0)
                << "key \"" << use.key << "\" in resources/locales/" << code << ".json has unbalanced braces";
        }
    }
}

// Every category in the bundled velocity and aftertouch profile tables needs its label key in
// English.
TEST(LocaleFiles, EveryShippedProfileCategoryHasAnEnglishLabel)
{
    std::map<std::string, Strings> files = LoadLocaleFiles();
    for (const char* table : {"velocity_profiles.json", "aftertouch_profiles.json"}) {
        std::string text = ReadText(kSource / "resources" / table);
        // The loader takes bytes, so the text is viewed as a span of uint8_t over the string's own
        // storage.
        auto bytes = std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        for (const VelocityProfile& profile : LoadBundledProfileTable(bytes)) {
            // Aftertouch profiles also load as VelocityProfile records and take their key from the
            // same category function.
            std::string key = VelocityProfileCategoryKey(profile.category);
            EXPECT_TRUE(files.at("en-US").count(key))
                << "key \"" << key << "\" (category of " << table << ") is missing from resources/locales/en-US.json";
        }
    }
}

} // namespace
