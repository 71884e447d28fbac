// The welcome dialog: shown while asked for, Get started closes it, the
// switch writes the setting, and the language picker.
#include <imgui.h>

#include <string>

#include <gtest/gtest.h>

#include "core/localisation.h"
#include "core/settings.h"
#include "model/editor_state.h"
#include "ui/tools/welcome_window.h"
#include "ui/ui_probe.h"
#include "ui_harness/ui_harness.h"

namespace {

class WelcomeWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Keep the settings so TearDown can restore them, since both tests change the language and
        // the hide-on-startup switch.
        saved = GlobalAppSettings;
        // English is loaded so every Tr lookup starts in English; the picker test depends on the
        // title still reading "Welcome" after choosing the language that is already set.
        LoadLocale("en-US");
        ui.draw = [] { DrawWelcomeWindow(); };
    }
    void TearDown() override
    {
        // Clear the request so the dialog is not drawn in whichever test runs next.
        WelcomeRequested() = false;
        GlobalAppSettings = saved;
        // Later tests expect no language: an empty table and an emptied text cache.
        ReplaceTranslations({});
    }
    // Clicks the centre of the item whose id is the given id plus "/face", and fails the
    // assertion, naming the id, when no such item was probed.
    void ClickFace(const std::string& id)
    {
        ImVec2 centre;
        ASSERT_TRUE(ui.ItemCentre(id + "/face", centre)) << id;
        ui.Click(centre);
    }
    AppSettings saved;
    UiHarness ui;
};

TEST_F(WelcomeWindowTest, ShownWhileAskedAndClosedByGetStarted)
{
    WelcomeRequested() = false;
    ui.Step(2);
    EXPECT_EQ(FindProbeItem("##welcome_hide_on_startup"), nullptr);
    WelcomeRequested() = true;
    ui.Step(2);
    ASSERT_NE(FindProbeItem("##welcome_hide_on_startup"), nullptr) << "the dialog is drawn";
    // Force the switch off first, so one click must turn it on; this shows the switch writes the
    // setting and does not just keep its value.
    GlobalAppSettings.hideWelcomeOnStartup = false;
    ASSERT_TRUE(ui.ClickItem("##welcome_hide_on_startup"));
    EXPECT_TRUE(GlobalAppSettings.hideWelcomeOnStartup);
    // The button's id is its translated label plus "##welcome_get_started", so it is built with Tr
    // to match whatever language is loaded.
    ClickFace(std::string(Tr("welcome.get_started")) + "##welcome_get_started");
    EXPECT_FALSE(WelcomeRequested());
    // The request is cleared by the click itself, but the dialog is still probed until one more
    // frame is drawn.
    ui.Step();
    EXPECT_EQ(FindProbeItem("##welcome_hide_on_startup"), nullptr) << "and closed";
}

TEST_F(WelcomeWindowTest, LanguagePickerShowsTheCurrentAndLoadsAnother)
{
    GlobalAppSettings.language = "xx-XX"; // matches no entry: the first is current
    WelcomeRequested() = true;
    ui.Step(2);
    ASSERT_NE(FindProbeItem("##filtered_popup_button"), nullptr);
    EXPECT_EQ(FindProbeItem("##filtered_popup_button")->label, Tr("settings.language.en_us"));

    // Only the setting changes here; the loaded table is still en-US, so the title text stays
    // English.
    GlobalAppSettings.language = "de-DE";
    ui.Step();
    ClickFace("##filtered_popup_button");
    ui.Step();
    ASSERT_TRUE(ui.ClickItem("##filtered_item_7")); // de-DE, already in use
    EXPECT_EQ(GlobalAppSettings.language, "de-DE");
    // Choosing the entry that equals the setting leaves the tables alone; the English title shows
    // that no German texts were loaded.
    EXPECT_STREQ(Tr("welcome.title"), "Welcome") << "the language in use is not loaded again";

    ClickFace("##filtered_popup_button");
    ui.Step();
    ASSERT_TRUE(ui.ClickItem("##filtered_item_6")); // fr-FR
    EXPECT_EQ(GlobalAppSettings.language, "fr-FR");
    // A different entry is loaded at once, so the title switches to French in the same step.
    EXPECT_STREQ(Tr("welcome.title"), "Bienvenue");
}

} // namespace
