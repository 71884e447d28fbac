// The log window: newest first, level filters, links opened through the
// opener, Clear.
#include <imgui.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/localisation.h"
#include "core/log.h"
#include "core/platform/platform.h"
#include "model/editor_state.h"
#include "ui/tools/log_window.h"
#include "ui/ui_probe.h"
#include "ui_harness/ui_harness.h"

namespace {

// Keeps the addresses given to the link opener, in the order they came. It is a function-local
// static so that the capture-free RecordOpen can reach it, and SetUp clears it before each test.
std::vector<std::string>& Opened()
{
    static std::vector<std::string> opened;
    return opened;
}

// Takes the place of the platform opener while a test runs. It records the address and reports
// success, so no browser is launched.
bool RecordOpen(std::string_view address)
{
    Opened().emplace_back(address);
    return true;
}

class LogWindowTest : public ::testing::Test {
protected:
    // Each test starts from default editor state with the log shown and five entries. The levels
    // are INFO, WARNING, DEBUG, ERROR and the unknown level 7. Two frames are drawn, so the probe
    // holds the window's items before any test reads them.
    void SetUp() override
    {
        GetEditorState() = EditorState{};
        GetEditorState().logVisible = true;
        LogHistory = {};
        for (LogHistoryEntry entry : {LogHistoryEntry{INFO, "Checking for updates...", 1},
                                      LogHistoryEntry{WARNING, "first warning", 2}, LogHistoryEntry{DEBUG, "a detail", 3},
                                      LogHistoryEntry{ERROR, "Update at https://example.org/get and http://mirror.example/x", 4},
                                      LogHistoryEntry{7, "odd level", 5}})
            AppendLogHistory(LogHistory, entry);
        Opened().clear();
        // Set before the frames are drawn, so every link click in the tests lands in RecordOpen.
        // TearDown puts the platform opener back.
        LogWindowOpenLink = RecordOpen;
        ui.draw = [] { DrawLogWindow(); }; // in its place on the left
        ui.Step(2);
    }
    void TearDown() override
    {
        LogHistory = {};
        LogWindowOpenLink = Tarnwick::Platform::OpenUrl;
    }
    // Gives the labels of the last frame's "##log_message" probe items, in the order they were
    // drawn.
    static std::vector<std::string> Shown()
    {
        std::vector<std::string> shown;
        for (const ProbeItem& item : Probe().items)
            if (item.id == "##log_message")
                shown.push_back(item.label);
        return shown;
    }
    UiHarness ui;
};

TEST_F(LogWindowTest, NewestFirstWithInfoAndDebugOffByDefault)
{
    using V = std::vector<std::string>;
    // By default only warnings and errors show. The error entry (index 3) is newer, so it comes
    // before the warning.
    EXPECT_EQ(Shown(), (V{LogHistory.entries[3].message, "first warning"}));
    GetEditorState().showInfoLogs = true;
    GetEditorState().showDebugLogs = true;
    GetEditorState().showErrorLogs = false;
    ui.Step();
    // With errors off and info and debug on, the entries show newest first: 3, 2, then 1. Entry 5
    // has level 7 and is still missing.
    EXPECT_EQ(Shown(), (V{"a detail", "first warning", "Checking for updates..."})) << "an unknown level never shows";
}

TEST_F(LogWindowTest, LinksOpenTheirAddress)
{
    std::vector<std::string> links;
    for (const ProbeItem& item : Probe().items)
        if (item.id == "##log_link")
            links.push_back(item.label);
    ASSERT_EQ(links, (std::vector<std::string>{"https://example.org/get", "http://mirror.example/x"}));
    // ClickItem picks the last matching item, so the second link is the one opened.
    ASSERT_TRUE(ui.ClickItem("##log_link")); // the last one drawn
    EXPECT_EQ(Opened(), (std::vector<std::string>{"http://mirror.example/x"}));
}

TEST_F(LogWindowTest, ClearEmptiesTheHistoryAndNewRecordsShowAtTheTop)
{
    ImVec2 centre;
    // The Clear button's probe id is its translated label followed by "##log_clear/face".
    ASSERT_TRUE(ui.ItemCentre(std::string(Tr("log.clear_label")) + "##log_clear/face", centre));
    ui.Click(centre);
    EXPECT_TRUE(LogHistory.entries.empty());
    ui.Step();
    EXPECT_TRUE(Shown().empty());
    AppendLogHistory(LogHistory, {ERROR, "again", 9});
    AppendLogHistory(LogHistory, {WARNING, "and again", 10});
    ui.Step();
    // Records added after Clear still show newest first.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"and again", "again"}));
}

} // namespace
