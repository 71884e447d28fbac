// A real window with the routing window and one route's configuration: two
// routes, one of them with a muted output; the screenshot is kept in
// <build>/screenshots/<test>.png.
#include <imgui.h>

#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/keep_libraries_loaded.h"

#include "core/localisation.h"
#include "engine/route_runtime_state.h"
#include "model/editor_state.h"
#include "model/port.h"
#include "model/routes_document.h"
#include "ui/editors/route_config_window.h"
#include "ui/editors/routing_window.h"
#include "ui/theme.h"
#include "ui/ui_probe.h"
#include "ui_harness/ui_window.h"
#include "support/test_ports.h"

namespace {

unsigned Rgb(const ImVec4& c)
{
    auto byte = [](float v) { return static_cast<unsigned>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return (byte(c.x) << 16) | (byte(c.y) << 8) | byte(c.z);
}

bool Near(unsigned a, unsigned b)
{
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 12)
            return false;
    return true;
}

TEST(RouteScreenshot, RoutingTableAndPathDiagramWithAMutedOutput)
{
    RealWindow window;
    if (!window.Open(1400, 1300))
        GTEST_SKIP() << window.skipReason;
    KeepLoadedLibrariesLoaded();
    LoadLocale("en-US");
    MasterPortList = {MakeNamedTestPort(1, PortDirection_Source, "Stage Piano"), MakeNamedTestPort(2, PortDirection_Source, "Pads"),
                      MakeNamedTestPort(3, PortDirection_Destination, "Synth Module"),
                      MakeNamedTestPort(4, PortDirection_Destination, "Drum Machine")};
    RoutesDocument& document = GetRoutesDocument();
    Route keys;
    keys.uniqueId = 11;
    keys.name = "Keys to Synth";
    keys.inputs = {1, 2};
    keys.outputs = {3, 4};
    keys.mutedOutputs = {4};
    keys.modifiers.resize(1);
    Route drums;
    drums.uniqueId = 12;
    drums.name = "Pads to Drums";
    drums.inputs = {2};
    drums.outputs = {4};
    drums.processors.resize(1);
    document.routes = {keys, drums};
    GetEditorState() = EditorState{};
    GetRouteUiState(11).configurationVisible = true;
    RouteRuntimeStates().clear();
    Midi::PublishRouteUiState();

    auto draw = [&] {
        DrawRoutingWindow(HashRoutesDocument());
        ImGui::SetWindowPos("###routing", ImVec2(0, 0));
        ImGui::SetWindowSize("###routing", ImVec2(1400, 530));
        DrawRouteConfigurationWindow(document.routes[0]);
        ImGui::SetWindowPos("###route_config_11", ImVec2(0, 540));
        ImGui::SetWindowSize("###route_config_11", ImVec2(1400, 760));
    };
    for (int i = 0; i < 3; ++i) // fonts, textures and window places settle
        window.Frame(draw);
    Probe().enabled = true;
    Probe().items.clear();
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    ScreenshotInfo shot =
        window.Screenshot(std::string(info->test_suite_name()) + "." + info->name(), draw);
    Probe().enabled = false;
    KeepLoadedLibrariesLoaded();
    ASSERT_TRUE(shot.written) << shot.path;
    EXPECT_TRUE(std::filesystem::exists(shot.path));
    EXPECT_GT(shot.distinctColours, 16) << "the frame is blank (" << window.videoDriver << ")";

    // The hub is lit (the other output still flows), the muted output's node is not.
    const ProbeItem* hub = FindProbeItem("##route_path_hub");
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(hub->label, "on");
    const int hx = static_cast<int>((hub->min.x + hub->max.x) / 2), hy = static_cast<int>((hub->min.y + hub->max.y) / 2);
    EXPECT_TRUE(Near(shot.Pixel(hx, hy), Rgb(PaletteColor(ThemeColor_Accent))))
        << std::hex << shot.Pixel(hx, hy) << " at the hub";
    std::vector<const ProbeItem*> outputs;
    for (const ProbeItem& item : Probe().items)
        if (item.id == "##route_path_node_out")
            outputs.push_back(&item);
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0]->label, "lit");
    EXPECT_EQ(outputs[1]->label, "off");
    const ProbeItem* muted = outputs[1];
    const unsigned node = shot.Pixel(static_cast<int>((muted->min.x + muted->max.x) / 2),
                                     static_cast<int>((muted->min.y + muted->max.y) / 2));
    EXPECT_TRUE(Near(node, Rgb(PaletteColor(ThemeColor_TextMuted)))) << std::hex << node << " at the muted node";

    document.routes.clear();
    MasterPortList.clear();
    GetEditorState() = EditorState{};
    CurrentTranslations().clear(); // the other tests compare keys
}

} // namespace
