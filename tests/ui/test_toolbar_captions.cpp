// In a low program window the toolbars leave their buttons' captions out, so
// Routing, MIDI Ports and the keyboard fit side by side; each button's
// tooltip still names it.
#include <imgui.h>

#include <string>

#include <gtest/gtest.h>

#include "support/english_texts.h"
#include "support/temp_home.h"

#include "ui/main_window.h"
#include "ui/main_window_state.h"
#include "ui/ui_probe.h"
#include "ui_harness/ui_harness.h"

#include "layout_scene.h"

namespace {

class ToolbarCaptions : public TempHome {};

// The height of Routing's toolbar buttons.
float RoutingToolbarItemHeight()
{
    for (const ProbeItem& item : Probe().items)
        if (item.id == "##toolbar_item" && item.label == "routing_toolbar")
            return item.max.y - item.min.y;
    return 0;
}

TEST_F(ToolbarCaptions, GoInALowProgramWindowAndTheTooltipNamesTheButton)
{
    const EnglishTexts english;
    UiHarness ui(UiHarnessOptions{ImVec2(1280, 800)});
    ui.draw = [] { DrawUi(); };
    SetUpSixRoutes();
    Probe().enabled = true;
    ui.Step(6);
    const float withCaptions = RoutingToolbarItemHeight();
    ASSERT_GT(withCaptions, 0.0f);

    ImGui::GetIO().DisplaySize = ImVec2(1280, 713);
    ui.Step(6);
    const float without = RoutingToolbarItemHeight();
    EXPECT_LT(without, withCaptions - ImGui::GetTextLineHeight() + 0.5f);
    ASSERT_TRUE(ui.HoverItem("Reset##initialize_routes"));
    ui.Step(2);
    EXPECT_EQ(ui.TooltipOf("Reset##initialize_routes"), "Reset\nRemove every route at once");

    ImGui::GetIO().DisplaySize = ImVec2(1280, 800);
    ui.Step(6);
    EXPECT_FLOAT_EQ(RoutingToolbarItemHeight(), withCaptions);
    Probe().enabled = false;
    MainWindow() = MainWindowState{};
}

} // namespace
