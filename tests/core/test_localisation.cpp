/*
 * Tests how translations are loaded, merged and formatted. LoadLocale lays a language over
 * English, and ParseLocaleJson assigns each document's strings into a TranslationMap. Tr and
 * TrFormat look keys up in the current table, and TrFormat's results sit in a per-frame cache
 * keyed by the key plus length-prefixed arguments. Tests change the global language, locales
 * directory and cache, and rely on the fixture's TearDown to put English back and end the frame.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "core/localisation.h"
#include "support/temp_home.h"

namespace {

class LocalisationTest : public TempHome {
protected:
    // The extra locales directory is cleared before en-US is reloaded, so files a test wrote
    // cannot serve the reload.
    void TearDown() override
    {
        SetLocalesDirectory({});
        LoadLocale("en-US");
        EndTrFormatFrame();
        TempHome::TearDown();
    }
};

TEST_F(LocalisationTest, ChosenLanguageIsLaidOverEnglish)
{
    ASSERT_TRUE(LoadLocale("en-US"));
    EXPECT_STREQ(Tr("modifier.profile_category.piano"), "Piano");
    ASSERT_TRUE(LoadLocale("de-DE"));
    EXPECT_STREQ(Tr("modifier.profile_category.piano"), "Klavier");


    // Each document is assigned over the last, key by key.
    TranslationMap table;
    std::istringstream english(R"({"strings":{"a":"A","b":"B"}})");
    std::istringstream german(R"({"strings":{"a":"Ä"}})");
    ASSERT_TRUE(ParseLocaleJson(english, table));
    ASSERT_TRUE(ParseLocaleJson(german, table));
    // The German document replaces "a" and leaves "b", which it does not mention.
    EXPECT_EQ(table["a"], "Ä");
    EXPECT_EQ(table["b"], "B");
}

TEST_F(LocalisationTest, MissingKeysShowThemselvesAndDropTheirArguments)
{
    LoadLocale("en-US");
    EXPECT_STREQ(Tr("no.such_key"), "no.such_key");
    // With no table entry, TrFormat gives back the bare key and ignores both arguments.
    EXPECT_EQ(TrFormat("no.such_key", 42u, "x"), "no.such_key");
}

TEST_F(LocalisationTest, OnlyTableCodesBecomeFileNames)
{
    // Extra locale files beside the executable serve a known language whose
    // built-in file is absent; anything else falls back to English.
    SetLocalesDirectory(root / "locales");
    WriteFile(root / "locales" / "de-de.json", R"({"strings":{"modifier.profile_category.piano":"lower"}})");
    WriteFile(root / "evil.json", R"({"strings":{"modifier.profile_category.piano":"evil"}})");
    // Wrong case, path pieces, the empty code and unknown codes are all refused, and English stays
    // loaded after each; de-de.json is never read because its code is not in the table.
    for (const char* code : {"de-de", "../evil", "", "xx-XX", "de-DE/../../evil"}) {
        EXPECT_FALSE(LoadLocale(code)) << code;
        EXPECT_STREQ(Tr("modifier.profile_category.piano"), "Piano") << code;
    }
    EXPECT_EQ(LocaleResourceId("de-DE"), 108);
    // The lookup is case-sensitive: the lowercase spelling gets 0.
    EXPECT_EQ(LocaleResourceId("de-de"), 0);
    EXPECT_EQ(LocaleResourceId("es-419"), 111);
}

TEST_F(LocalisationTest, LocaleDocumentsAreCheckedAsTheyAreLaidIn)
{
    TranslationMap table{{"keep", "old"}};
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {R"({"strings":{"a":"A"}})", true},
        {R"({"strings":{"a":"A"}} x)", false},
        {R"({"strings":[]})", false},
        {R"({"other":{}})", false},
        {R"([1])", false},
        {R"({"strings":{"b":"B","c":3,"d":"D"}})", false},
        {R"({"strings":{"keep":"new"}})", true},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        // Every document goes into the same table in turn, so the checks after the loop see what
        // all of them assigned.
        EXPECT_EQ(ParseLocaleJson(in, table), c.ok) << c.text;
    }
    EXPECT_EQ(table["a"], "A");
    EXPECT_EQ(table["b"], "B");      // sorted before the bad value: kept
    EXPECT_EQ(table.count("d"), 0u); // after it: never assigned
    EXPECT_EQ(table["keep"], "new");
    EXPECT_FALSE(LoadLocaleFile(root / "missing.json", table));
}

TEST_F(LocalisationTest, CacheKeysCarryEachPieceWithItsLength)
{
    std::string key = "visualizer.samples";
    AppendTrFormatKeyArg(key, 42u);
    // Each argument is appended as its length, a colon, then its text: 42 becomes "2:42".
    EXPECT_EQ(key, "visualizer.samples2:42");

    std::string a = "ports.port_custom", b = "ports.port_custom";
    AppendTrFormatKeyArg(a, "a:b");
    AppendTrFormatKeyArg(a, "");
    AppendTrFormatKeyArg(b, "a");
    AppendTrFormatKeyArg(b, "b");
    EXPECT_EQ(a, "ports.port_custom3:a:b0:");
    // With the lengths, a ends "3:a:b0:" and b ends "1:a1:b", so argument lists that would read
    // alike when joined never share a cache entry.
    EXPECT_NE(a, b);
}

TEST_F(LocalisationTest, FormattingUsesTheTranslationAndIsRedoneAfterALanguageChange)
{
    LoadLocale("en-US");
    CurrentTranslations()["test.samples"] = "{} samples";
    CurrentTranslations()["test.pair"] = "{1} then {0}";
    EXPECT_EQ(TrFormat("test.samples", 42u), "42 samples");
    // {1} takes the second argument, here empty, so the text begins with a space.
    EXPECT_EQ(TrFormat("test.pair", "a:b", ""), " then a:b");
    EXPECT_EQ(TrFormat("test.pair", "a", "b"), "b then a");
    EXPECT_EQ(TrFormat("test.samples", 2.5), "2.5 samples");

    LoadLocale("fr-FR");
    // Loading a language empties the cache, so 42 is formatted afresh with the French text.
    EXPECT_EQ(TrFormatCacheSize(), 0u);
    CurrentTranslations()["test.samples"] = "{} échantillons";
    EXPECT_EQ(TrFormat("test.samples", 42u), "42 échantillons");
}

TEST_F(LocalisationTest, AMalformedTranslationShowsItsRawText)
{
    LoadLocale("en-US");
    CurrentTranslations()["test.bad_field"] = "{} of {}";
    CurrentTranslations()["test.bad_spec"] = "{:d} notes";
    CurrentTranslations()["test.bad_brace"] = "{ notes";
    EXPECT_EQ(TrFormat("test.bad_field", 1), "{} of {}");
    EXPECT_EQ(TrFormat("test.bad_spec", "text"), "{:d} notes");
    EXPECT_EQ(TrFormat("test.bad_brace", 3), "{ notes");
}

TEST_F(LocalisationTest, CacheEmptiesOnTheFirstMissPastFiveHundredElevenEntries)
{
    LoadLocale("en-US");
    CurrentTranslations()["test.n"] = "n={}";
    const std::string& first = TrFormat("test.n", 0);
    for (int i = 1; i < 512; ++i)
        TrFormat("test.n", i);
    EXPECT_EQ(TrFormatCacheSize(), 512u);
    EXPECT_EQ(TrFormat("test.n", 5), "n=5"); // a hit changes nothing
    EXPECT_EQ(TrFormatCacheSize(), 512u);
    // Arguments 0 to 511 filled 512 entries; this 513th distinct key misses with the cache full,
    // so the cache is emptied and then holds only this entry.
    const std::string& after = TrFormat("test.n", 512);
    EXPECT_EQ(TrFormatCacheSize(), 1u);
    // Texts handed out earlier in the frame are still there.
    EXPECT_EQ(first, "n=0");
    EXPECT_EQ(after, "n=512");
    EndTrFormatFrame();
}

TEST_F(LocalisationTest, TextsHandedOutSurviveALanguageChangeInTheSameFrame)
{
    LoadLocale("en-US");
    const char* label = Tr("modifier.profile_category.piano");
    CurrentTranslations()["test.n"] = "n={}";
    const std::string& formatted = TrFormat("test.n", 7);
    LoadLocale("de-DE");
    // Texts handed out before the switch still read as they did until the frame ends, while new
    // lookups use German.
    EXPECT_STREQ(label, "Piano");
    EXPECT_EQ(formatted, "n=7");
    EXPECT_STREQ(Tr("modifier.profile_category.piano"), "Klavier");
    EndTrFormatFrame();
}

} // namespace
