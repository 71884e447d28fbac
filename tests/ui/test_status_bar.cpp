// The status bar: log alert, tempo lock and tempo.
#include <imgui.h>

#include <gtest/gtest.h>

#include "core/log.h"
#include "core/settings.h"
#include "model/editor_state.h"
#include "model/routes_document.h"
#include "ui/status_bar.h"
#include "ui_harness/ui_harness.h"

namespace {

// Builds a history with the given numbers of error and warning entries, then `others` entries that
// alternate DEBUG for even i and INFO for odd i. For example, History(1, 3, 2) appends E, W, W, W,
// DEBUG, INFO.
LogHistoryRing History(int errors, int warnings, int others)
{
    LogHistoryRing history;
    for (int i = 0; i < errors; ++i)
        AppendLogHistory(history, {ERROR, "e", 0});
    for (int i = 0; i < warnings; ++i)
        AppendLogHistory(history, {WARNING, "w", 0});
    for (int i = 0; i < others; ++i)
        AppendLogHistory(history, {i % 2 ? INFO : DEBUG, "i", 0});
    return history;
}

TEST(StatusBar, LogAlertCountsColourAndOpensTheLogFiltered)
{
    // In these cases the label's number is errors plus warnings (1 + 3 gives 4). The colour is
    // Error whenever any error is present and Warning otherwise. Each filter the log opens with is
    // on only when its own count is non-zero.
    struct Case {
        int errors, warnings;
        const char* label;
        ThemeColor color;
        bool showErrors, showWarnings;
    } cases[] = {
        {0, 0, "", ThemeColor_Warning, true, true}, // nothing shown; a click cannot happen
        {1, 3, "\xEF\x81\xB1 4", ThemeColor_Error, true, true},
        {0, 2, "\xEF\x81\xB1 2", ThemeColor_Warning, false, true},
        {5, 0, "\xEF\x81\xB1 5", ThemeColor_Error, true, false},
    };
    for (const Case& c : cases) {
        // Every case adds three INFO/DEBUG entries, so the counts also show that those levels are
        // left out of the alert.
        LogAlert alert = CountLogAlerts(History(c.errors, c.warnings, 3));
        EXPECT_EQ(alert.errors, c.errors);
        EXPECT_EQ(alert.warnings, c.warnings);
        EXPECT_EQ(alert.label, c.label);
        EXPECT_EQ(alert.color, c.color);
        // An empty label means no alert is drawn, so the zero case stops before opening the log.
        if (alert.label.empty())
            continue;
        // Only the info filter starts on, which shows that opening the log sets the error and
        // warning filters from the alert, keeps info as it was and leaves debug off.
        EditorState state;
        state.showInfoLogs = true;
        OpenLogForAlert(state, alert);
        EXPECT_TRUE(state.logVisible);
        EXPECT_EQ(state.showErrorLogs, c.showErrors);
        EXPECT_EQ(state.showWarningLogs, c.showWarnings);
        EXPECT_TRUE(state.showInfoLogs) << "the info filter stays";
        EXPECT_FALSE(state.showDebugLogs);
    }
    // The tempo is kept within 20..300, ends included: 5 becomes 20 and 301 becomes 300.
    EXPECT_EQ(ClampTempoBpm(5), 20);
    EXPECT_EQ(ClampTempoBpm(20), 20);
    EXPECT_EQ(ClampTempoBpm(300), 300);
    EXPECT_EQ(ClampTempoBpm(301), 300);
    EXPECT_EQ(TempoText(120), "120 bpm");
}

// Restores the log history, the editor state, the document's tempo of 120 and the lock flag both
// before and after each test, because the bar draws from these globals and clicks change them.
class StatusBarFrames : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        LogHistory = {};
        GetEditorState() = EditorState{};
        GetRoutesDocument().internalClockBpm = 120;
        GlobalAppSettings.internalClockBpmLocked = false;
    }
};

TEST_F(StatusBarFrames, RightAlignedAlertLockAndTempo)
{
    UiHarness ui;
    ui.draw = [] { DrawStatusBar(); };
    ui.Step(2);
    EXPECT_EQ(FindProbeItem("##log_alert"), nullptr) << "an empty log shows no alert";
    const ProbeItem* bar = FindProbeItem("##TarnwickStatusBar");
    const ProbeItem* tempo = FindProbeItem("##global_internal_clock_bpm");
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(tempo, nullptr);
    EXPECT_EQ(tempo->label, "120 bpm");
    // The bar's bottom edge and the tempo's right edge are measured against a 1280 by 800 display.
    EXPECT_FLOAT_EQ(bar->max.y, 800.0f) << "along the bottom";
    EXPECT_NEAR(tempo->max.x, 1280.0f - ImGui::GetStyle().WindowPadding.x, 1.0f) << "ends at the right padding";

    // One error and three warnings make the alert appear. Its tooltip stays empty until the item
    // is hovered and one more frame is drawn.
    LogHistory = History(1, 3, 2);
    ui.Step();
    ASSERT_NE(FindProbeItem("##log_alert"), nullptr);
    EXPECT_EQ(ui.TooltipOf("##log_alert"), "");
    ASSERT_TRUE(ui.HoverItem("##log_alert"));
    ui.Step();
    EXPECT_EQ(ui.TooltipOf("##log_alert"), "log.alert_tooltip") << "keys without a locale";
    ASSERT_TRUE(ui.ClickItem("##log_alert"));
    EXPECT_TRUE(GetEditorState().logVisible);
    EXPECT_TRUE(GetEditorState().showErrorLogs);
    EXPECT_TRUE(GetEditorState().showWarningLogs);

    // The lock toggles and leaves the tempo usable.
    ASSERT_TRUE(ui.ClickItem("##global_internal_clock_bpm_lock"));
    EXPECT_TRUE(GlobalAppSettings.internalClockBpmLocked);
    ImVec2 centre;
    ASSERT_TRUE(ui.ItemCentre("##global_internal_clock_bpm", centre));
    // A 2000 px drag to the right must stop at the top value of 300 even while the lock is on. A
    // frame is then stepped so that the item's centre is read again before the 4000 px drag down
    // to 20.
    ui.Drag(centre, ImVec2(centre.x + 2000, centre.y), 20);
    EXPECT_EQ(GetRoutesDocument().internalClockBpm.load(), 300);
    ui.Step();
    ASSERT_TRUE(ui.ItemCentre("##global_internal_clock_bpm", centre));
    ui.Drag(centre, ImVec2(centre.x - 4000, centre.y), 40);
    EXPECT_EQ(GetRoutesDocument().internalClockBpm.load(), 20);
    ui.Step();
    // The label is checked after a further frame so that it shows the dragged value.
    EXPECT_EQ(FindProbeItem("##global_internal_clock_bpm")->label, "20 bpm");
}

} // namespace
