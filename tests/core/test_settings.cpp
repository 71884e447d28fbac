/*
 * Tests that the global settings record loads from and saves to settings.json in a temporary home.
 * The fixture sets a German locale and a GTK file that does not prefer the dark theme, so values
 * found from the desktop can be told apart from plain defaults. Each test writes a file or changes
 * GlobalAppSettings, calls LoadAppSettings or SaveAppSettings, and checks the record or the saved
 * text. The cases cover wrong member types that drop the whole file, clamping, files that are not
 * settings, sorted output, bytes that are not UTF-8, backups, a missing data directory and reads
 * from another thread. The field visitor at the end lets generic checks change each field on its
 * own.
 */
#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/log.h"
#include "core/settings.h"
#include "support/field_list_checks.h"
#include "support/temp_home.h"

namespace {

// The desktop seen by the detected defaults: a German locale and a GTK
// settings file that does not prefer the dark theme.
class SettingsTest : public TempHome {
protected:
    // TempHome's set-up runs first so the paths written below sit inside the temporary root. The
    // global record is then reset, so values left by an earlier test cannot leak into this one.
    void SetUp() override
    {
        TempHome::SetUp();
        // These variables are cleared so LANG is the only locale value left; with it, the tests
        // expect the language de-DE.
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
            unsetenv(name);
        setenv("LANG", "de_DE.UTF-8", 1);
        WriteFile(root / "config" / "gtk-3.0" / "settings.ini",
                  "[Settings]\ngtk-application-prefer-dark-theme=false\n");
        GlobalAppSettings = AppSettings();
    }
    // Resets the global record to plain defaults before TempHome undoes its own set-up.
    void TearDown() override
    {
        GlobalAppSettings = AppSettings();
        unsetenv("LANG");
        TempHome::TearDown();
    }
    // This is the path LoadAppSettings and SaveAppSettings use, as the later tests read back from
    // it.
    std::filesystem::path SettingsFile() const { return DataDir() / "settings.json"; }
    void WriteSettings(const std::string& text) { WriteFile(SettingsFile(), text); }
};

// Checks every field that neither the desktop nor these tests' files change. Callers check
// language, uiTheme and uiScale themselves, because those differ between a plain record and a
// loaded one.
void ExpectPlainDefaultsExceptLanguageAndTheme(const AppSettings& s)
{
    EXPECT_TRUE(s.checkForUpdatesOnStartup);
    EXPECT_FALSE(s.hideOnStartup);
    EXPECT_FALSE(s.hideWelcomeOnStartup);
    EXPECT_FALSE(s.minimizeToTray);
    EXPECT_FALSE(s.minimizeToTrayOnClose);
    EXPECT_FALSE(s.internalClockBpmLocked);
    EXPECT_FALSE(s.forceLegacyMidi);
    EXPECT_EQ(s.numEndpoints, 1);
    EXPECT_EQ(s.voiceMemoryResetMs, 3000);
    EXPECT_EQ(s.audioDriver, "");
    EXPECT_EQ(s.audioDevice, "");
    EXPECT_EQ(s.audioBufferSize, 512u);
    EXPECT_FALSE(s.audioExclusiveMode);
    // The first two accent components are compared bit for bit, so the exact stored float is
    // pinned rather than matched within a tolerance.
    EXPECT_EQ(std::bit_cast<uint32_t>(s.accentColor[0]), 0x3F41C1C3u);
    EXPECT_EQ(std::bit_cast<uint32_t>(s.accentColor[1]), 0x3EAAAAAAu);
    EXPECT_EQ(s.accentColor[2], 1.0f);
    EXPECT_EQ(s.startupRoutePreset, "Default");
}

// A record built by its constructor reads nothing from the desktop, so it keeps theme 0 and en-US.
TEST_F(SettingsTest, PlainDefaultsMatchTheTable)
{
    AppSettings s;
    ExpectPlainDefaultsExceptLanguageAndTheme(s);
    EXPECT_EQ(s.uiTheme, 0);
    EXPECT_EQ(s.uiScale, 1.0f);
    EXPECT_EQ(s.language, "en-US");
}

// With no file, the load still fills de-DE from LANG and theme 1 from this fixture's desktop.
TEST_F(SettingsTest, NoFileGivesTheDetectedLanguageAndTheme)
{
    LoadAppSettings();
    ExpectPlainDefaultsExceptLanguageAndTheme(GlobalAppSettings);
    EXPECT_EQ(GlobalAppSettings.language, "de-DE");
    EXPECT_EQ(GlobalAppSettings.uiTheme, 1);
    EXPECT_EQ(GlobalAppSettings.uiScale, 1.0f);
}

// Keys missing from the file keep the values found from the desktop, not plain defaults, and a
// save writes every field, not just the one that was read.
TEST_F(SettingsTest, OneKeyInTheFileKeepsTheDetectedValuesAndSaveWritesAllEighteen)
{
    WriteSettings(R"({"settings":{"uiScale":1.5}})");
    LoadAppSettings();
    EXPECT_EQ(GlobalAppSettings.uiScale, 1.5f);
    EXPECT_EQ(GlobalAppSettings.language, "de-DE");
    EXPECT_EQ(GlobalAppSettings.uiTheme, 1);
    ExpectPlainDefaultsExceptLanguageAndTheme(GlobalAppSettings);

    ASSERT_TRUE(SaveAppSettings());
    nlohmann::json saved = nlohmann::json::parse(ReadFile(SettingsFile()));
    // 18 is the number of fields the record writes; adding a field to the record changes this
    // count.
    EXPECT_EQ(saved["settings"].size(), 18u);
    EXPECT_EQ(saved["settings"]["uiScale"], 1.5);
}

// Each row is one settings.json member and what it gives.
TEST_F(SettingsTest, MemberTypesAreReadAsTheRecordExpects)
{
    // Each member is placed after uiScale 1.25. If uiScale comes back as 1.0, the whole file was
    // dropped, not only that member. For example, "hideOnStartup": 1 (a number where a bool is
    // read) drops the file, while "uiScale": 5 keeps it.
    struct Case {
        const char* member;
        bool discardsFile;
    } cases[] = {
        {R"("accentColor": [1, 0, 0, 0.5])", false}, {R"("accentColor": [1, 0])", true},
        {R"("hideOnStartup": 1)", true},             {R"("numEndpoints": true)", false},
        {R"("numEndpoints": "4")", true},            {R"("uiScale": 5)", false},
        {R"("language": null)", true},               {R"("voiceMemoryResetMs": 250.7)", false},
    };
    for (const Case& c : cases) {
        WriteSettings(std::string(R"({"settings":{"uiScale":1.25,)") + c.member + "}}");
        LoadAppSettings();
        EXPECT_EQ(GlobalAppSettings.uiScale == 1.0f, c.discardsFile) << c.member;
    }

    // These are the loose forms that are accepted: a four-element colour keeps its first three
    // values, true reads as 1 endpoint, and 250.7 ms is cut down to 250.
    WriteSettings(R"({"settings":{"accentColor":[1,0,0,0.5],"numEndpoints":true,"voiceMemoryResetMs":250.7}})");
    LoadAppSettings();
    EXPECT_EQ(GlobalAppSettings.accentColor, (std::array<float, 3>{1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(GlobalAppSettings.numEndpoints, 1);
    EXPECT_EQ(VoiceMemoryResetMs(), 250);

    // Out-of-range floats are clamped into the field rather than converted
    // with undefined results.
    WriteSettings(R"({"settings":{"numEndpoints":1e20,"audioBufferSize":-5.5,"uiScale":1e300}})");
    // 1e20 becomes the int32 maximum, -5.5 becomes 0 for the unsigned buffer size, and 1e300
    // becomes the float maximum.
    LoadAppSettings();
    EXPECT_EQ(GlobalAppSettings.numEndpoints, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(GlobalAppSettings.audioBufferSize, 0u);
    EXPECT_EQ(GlobalAppSettings.uiScale, std::numeric_limits<float>::max());

    WriteSettings(R"({"settings":{"uiScale":5}})");
    LoadAppSettings();
    EXPECT_EQ(GlobalAppSettings.uiScale, 5.0f); // not range-checked when read
}

// uiScale is set to 1.75 before each load, so a 1.0 afterwards shows that a failed load resets the
// whole record to detected defaults instead of keeping what was in memory.
TEST_F(SettingsTest, FilesThatAreNotSettingsGiveTheDetectedDefaults)
{
    // The texts are a null or array "settings", a top-level array, cut-off JSON, and a root
    // without "settings".
    for (const char* text : {R"({"settings":null})", R"({"settings":[]})", "[]", "{", R"({"other":{}})"}) {
        WriteSettings(text);
        GlobalAppSettings.uiScale = 1.75f;
        LoadAppSettings();
        EXPECT_EQ(GlobalAppSettings.uiScale, 1.0f) << text;
        EXPECT_EQ(GlobalAppSettings.language, "de-DE") << text;
    }
}

// from_json starts from a plain AppSettings, not from the record it is given. So a null value
// resets every field, and a partial object resets the fields it lacks, such as language.
TEST_F(SettingsTest, FromJsonReadsOverPlainDefaults)
{
    AppSettings s;
    s.uiScale = 1.9f;
    s.language = "fr-FR";
    from_json(nlohmann::json(nullptr), s);
    EXPECT_EQ(s.uiScale, 1.0f);
    EXPECT_EQ(s.language, "en-US");

    s.language = "fr-FR";
    from_json(nlohmann::json::parse(R"({"numEndpoints": 4})"), s);
    EXPECT_EQ(s.numEndpoints, 4);
    EXPECT_EQ(s.language, "en-US");

    // The expected message shows that an array reaches nlohmann's value() lookup and throws a
    // type_error; from_json does not catch it.
    try {
        from_json(nlohmann::json::array(), s);
        FAIL() << "an array must not read as settings";
    } catch (const nlohmann::json::type_error& e) {
        EXPECT_NE(std::string(e.what()).find("cannot use value() with array"), std::string::npos) << e.what();
    }
}

// The expected text shows keys in sorted order (accentColor first, voiceMemoryResetMs last), a
// two-space indent, and each float printed as the double it widens to. No .tmp file may be left
// next to the settings file.
TEST_F(SettingsTest, SavedTextIsSortedIndentedAndReadsBackTheSame)
{
    LoadAppSettings();
    GlobalAppSettings.audioDevice = "hw:1,0";
    GlobalAppSettings.voiceMemoryResetMs = 1200;
    // 7 is beyond the themes seen elsewhere in these tests; it is still saved and read back
    // unchanged.
    GlobalAppSettings.uiTheme = 7;
    ASSERT_TRUE(SaveAppSettings());
    std::string text = ReadFile(SettingsFile());
    EXPECT_TRUE(text.starts_with("{\n  \"settings\": {\n    \"accentColor\": [\n      0.7568628191947937,\n"
                                 "      0.3333333134651184,\n      1.0\n    ],\n    \"audioBufferSize\": 512,"))
        << text;
    EXPECT_TRUE(text.ends_with("\"voiceMemoryResetMs\": 1200\n  }\n}")) << text;
    EXPECT_FALSE(std::filesystem::exists(SettingsFile().string() + ".tmp"));

    AppSettings before = GlobalAppSettings;
    GlobalAppSettings = AppSettings();
    LoadAppSettings();
    // Comparing both records as JSON checks every field in one step, colour arrays included.
    nlohmann::json a = before, b = GlobalAppSettings;
    EXPECT_EQ(a, b);
}


// A start-up preset named after a file from a Latin-1 system, or a sound
// card's name, need not be UTF-8: the save must still write every setting
// (the odd bytes become U+FFFD) instead of throwing out of the shutdown.
TEST_F(SettingsTest, TextThatIsNotUtf8IsSavedWithTheOtherSettings)
{
    LoadAppSettings();
    GlobalAppSettings.startupRoutePreset = "B\xFChne";
    GlobalAppSettings.audioDevice = "hw:\xFF";
    GlobalAppSettings.numEndpoints = 5;
    bool saved = false;
    EXPECT_NO_THROW(saved = SaveAppSettings());
    ASSERT_TRUE(saved);

    GlobalAppSettings = AppSettings();
    LoadAppSettings();
    EXPECT_EQ(GlobalAppSettings.numEndpoints, 5);
    // The three bytes EF BF BD are U+FFFD in UTF-8, so only the bad byte is replaced and the rest
    // of each string is kept.
    EXPECT_EQ(GlobalAppSettings.startupRoutePreset, "B\xEF\xBF\xBDhne");
    EXPECT_EQ(GlobalAppSettings.audioDevice, "hw:\xEF\xBF\xBD");
}
// Unknown keys inside "settings" and at the root do not stop the known ones being read, but the
// save writes a root that holds only "settings".
TEST_F(SettingsTest, UnknownKeysAreDroppedOnSave)
{
    WriteSettings(R"({"settings":{"someFutureOption":true,"numEndpoints":3},"extra":1})");
    LoadAppSettings();
    EXPECT_EQ(GlobalAppSettings.numEndpoints, 3);
    ASSERT_TRUE(SaveAppSettings());
    nlohmann::json saved = nlohmann::json::parse(ReadFile(SettingsFile()));
    EXPECT_EQ(saved.size(), 1u);
    EXPECT_FALSE(saved["settings"].contains("someFutureOption"));
    EXPECT_EQ(saved["settings"]["numEndpoints"], 3);
}

// The broken text has an integer where a bool is read, so the load drops it and uiScale falls back
// to 1.0.
TEST_F(SettingsTest, AnUnreadableFileIsKeptAsBackupBeforeTheFirstOverwrite)
{
    const std::string broken = R"({"settings":{"uiScale":1.5, "hideOnStartup": 1}})";
    WriteSettings(broken);
    LoadAppSettings();
    EXPECT_EQ(GlobalAppSettings.uiScale, 1.0f);
    // Draining the queue prints to stderr, which is captured only to keep the test output quiet.
    // LogHistory is cleared so that only the save's own entries are counted afterwards.
    testing::internal::CaptureStderr();
    DrainLogQueue();
    testing::internal::GetCapturedStderr();
    LogHistory = {};

    ASSERT_TRUE(SaveAppSettings());
    EXPECT_EQ(ReadFile(DataDir() / "settings.json.bak"), broken);
    EXPECT_TRUE(nlohmann::json::parse(ReadFile(SettingsFile())).contains("settings"));
    testing::internal::CaptureStderr();
    DrainLogQueue();
    testing::internal::GetCapturedStderr();
    // The save leaves exactly one warning, which reports the backup.
    ASSERT_EQ(LogHistory.entries.size(), 1u);
    EXPECT_EQ(LogHistory.entries[0].level, WARNING);

    // Only before the first overwrite: the backup stays the broken file.
    ASSERT_TRUE(SaveAppSettings());
    EXPECT_EQ(ReadFile(DataDir() / "settings.json.bak"), broken);
}

// With neither XDG_DATA_HOME nor HOME set, there is no data directory. The load still detects the
// language, and the save returns false.
TEST_F(SettingsTest, WithoutDataDirectoryNothingIsReadOrWritten)
{
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    LoadAppSettings();
    EXPECT_EQ(GlobalAppSettings.language, "de-DE");
    EXPECT_FALSE(SaveAppSettings());
}

// The worker keeps calling VoiceMemoryResetMs while this thread writes the field 20000 times,
// switching between 3000 and 4000. Any other value read would mean a write was seen half done.
TEST_F(SettingsTest, VoiceMemoryResetIsReadableWhileTheUiThreadChangesIt)
{
    std::atomic<bool> stop{false};
    std::atomic<int> badReads{0};
    std::thread worker([&] {
        while (!stop.load()) {
            int32_t v = VoiceMemoryResetMs();
            if (v != 3000 && v != 4000)
                badReads.fetch_add(1);
        }
    });
    for (int i = 0; i < 20000; ++i)
        GlobalAppSettings.voiceMemoryResetMs = (i % 2) ? 4000 : 3000;
    stop = true;
    worker.join();
    EXPECT_EQ(badReads.load(), 0);
}

} // namespace

// The settings' list walked by the generic checks (found by argument-dependent
// lookup, so not in an unnamed namespace); its codecs stay private to
// core/settings.cpp.
#define TARNWICK_VISIT_SETTING(name, ...) visit(#name, record.name, std::type_identity<void>{});
// The const and non-const overloads both expand the settings field list. visit gets each field's
// name as text, a reference to the field and an empty type tag.
template <typename Visit> void ForEachField(const AppSettings& record, Visit&& visit)
{
    TARNWICK_APP_SETTINGS_FIELDS(TARNWICK_VISIT_SETTING)
}
template <typename Visit> void ForEachField(AppSettings& record, Visit&& visit)
{
    TARNWICK_APP_SETTINGS_FIELDS(TARNWICK_VISIT_SETTING)
}
#undef TARNWICK_VISIT_SETTING

// Each setting changed on its own is written under its own key and read back;
// a setting that missed the file would come back as its default after every
// restart.
TEST_F(SettingsTest, EachSettingSurvivesTheFile)
{
    // First, the keys of a default record's JSON must match the listed fields. Then, for each
    // field changed on its own, the written JSON must differ only under that key.
    const AppSettings base;
    const nlohmann::json baseJson = base;
    EXPECT_EQ(KeysOf(baseJson), ListedKeys(base));
    ForEachFieldChange(base, [&](const char* name, auto, const AppSettings& changed) {
        SCOPED_TRACE(name);
        nlohmann::json written = changed;
        EXPECT_EQ(DifferingKeys(baseJson, written), std::set<std::string>{name});
        AppSettings back;
        // The JSON is dumped to text and parsed again, so the round trip goes through text just as
        // the file does.
        from_json(nlohmann::json::parse(written.dump()), back);
        EXPECT_EQ(nlohmann::json(back), written);
    });
}
