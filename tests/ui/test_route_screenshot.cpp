// A real window with the routing window and one route's configuration: two
// routes, one of them with a muted output; the screenshot is kept in
// <build>/screenshots/<test>.png.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/keep_libraries_loaded.h"

#include "core/localisation.h"
#include "engine/route_runtime_state.h"
#include "model/editor_state.h"
#include "model/port.h"
#include "model/routes_document.h"
#include "core/settings.h"
#include "model/route_ports.h"
#include "ui/editors/route_config_window.h"
#include "ui/editors/route_pickers.h"
#include "ui/editors/routing_window.h"
#include "ui/labels.h"
#include "ui/name_glyphs.h"
#include "ui/theme.h"
#include "ui/ui_probe.h"
#include "ui_harness/ui_window.h"
#include "support/english_texts.h"
#include "support/test_ports.h"

namespace {

// Packs a float colour into 0xRRGGBB, comparable with screenshot pixels. Each channel is clamped
// to 0..1 and rounded, so 0.5 becomes lround(127.5) = 128; alpha is dropped.
unsigned Rgb(const ImVec4& c)
{
    auto byte = [](float v) { return static_cast<unsigned>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return (byte(c.x) << 16) | (byte(c.y) << 8) | byte(c.z);
}

// Allows up to 12 steps per channel, for blending and rasterisation differences. Only the low 24
// bits are compared.
bool Near(unsigned a, unsigned b)
{
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 12)
            return false;
    return true;
}

// The routing window across the top and the route's configuration window
// below it, at fixed places.
void DrawRoutingAndConfiguration(Route& route, float routingHeight, ImVec2 configurationSize)
{
    // SetWindowPos and SetWindowSize by name act only on a window that already exists, so they
    // follow the draw calls and take hold from the first frame on.
    DrawRoutingWindow(HashRoutesDocument());
    ImGui::SetWindowPos("###routing", ImVec2(0, 0));
    ImGui::SetWindowSize("###routing", ImVec2(1400, routingHeight));
    DrawRouteConfigurationWindow(route);
    // The "###" part is the configuration window's fixed id, so it is found whatever its title
    // shows.
    const std::string id = "###route_config_" + std::to_string(route.uniqueId);
    ImGui::SetWindowPos(id.c_str(), ImVec2(0, routingHeight + 10));
    ImGui::SetWindowSize(id.c_str(), configurationSize);
}

// A few frames for fonts, textures and window places to settle, then the
// screenshot kept as <suite>.<test>.png, with the probe's records of it.
ScreenshotInfo SettleAndShoot(RealWindow& window, const std::function<void()>& draw, int settleFrames)
{
    for (int i = 0; i < settleFrames; ++i)
        window.Frame(draw);
    // The probe is on only for the screenshot frame and is emptied first, so its records match the
    // saved pixels.
    Probe().enabled = true;
    Probe().items.clear();
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    ScreenshotInfo shot = window.Screenshot(std::string(info->test_suite_name()) + "." + info->name(), draw);
    Probe().enabled = false;
    KeepLoadedLibrariesLoaded();
    return shot;
}

TEST(RouteScreenshot, RoutingTableAndPathDiagramWithAMutedOutput)
{
    RealWindow window;
    if (!window.Open(1400, 1300))
        GTEST_SKIP() << window.skipReason;
    KeepLoadedLibrariesLoaded();
    // English texts are loaded, so labels are drawn as English text rather than as keys.
    const EnglishTexts english;
    MasterPortList = {MakeNamedTestPort(1, PortDirection_Source, "Stage Piano"), MakeNamedTestPort(2, PortDirection_Source, "Pads"),
                      MakeNamedTestPort(3, PortDirection_Destination, "Synth Module"),
                      MakeNamedTestPort(4, PortDirection_Destination, "Drum Machine")};
    RoutesDocument& document = GetRoutesDocument();
    Route keys;
    keys.uniqueId = 11;
    keys.name = "Keys to Synth";
    keys.inputs = {1, 2};
    keys.outputs = {3, 4};
    // Output 4 is muted on "Keys" only. Output 3 still carries the route, so the hub stays lit.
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
    // Runtime state is cleared and published, so no activity flashes show in the picture.
    Midi::PublishRouteUiState();

    // The routing window is 530 high, and the configuration window starts 10 pixels below it at
    // 1400 x 760.
    auto draw = [&] { DrawRoutingAndConfiguration(document.routes[0], 530, ImVec2(1400, 760)); };
    ScreenshotInfo shot = SettleAndShoot(window, draw, 3);
    ASSERT_TRUE(shot.written) << shot.path;
    EXPECT_TRUE(std::filesystem::exists(shot.path));
    EXPECT_GT(shot.distinctColours, 16) << "the frame is blank (" << window.videoDriver << ")";

    // The hub is lit (the other output still flows), the muted output's node is not.
    const ProbeItem* hub = FindProbeItem("##route_path_hub");
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(hub->label, "on");
    // Pixel at the hub's centre, compared with the accent colour within Near's tolerance.
    const int hx = static_cast<int>((hub->min.x + hub->max.x) / 2), hy = static_cast<int>((hub->min.y + hub->max.y) / 2);
    EXPECT_TRUE(Near(shot.Pixel(hx, hy), Rgb(PaletteColor(ThemeColor_Accent))))
        << std::hex << shot.Pixel(hx, hy) << " at the hub";
    std::vector<const ProbeItem*> outputs;
    for (const ProbeItem& item : Probe().items)
        if (item.id == "##route_path_node_out")
            outputs.push_back(&item);
    // Output nodes are recorded in outputs order: 3 first (lit), then the muted 4 (off).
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
}

// Boxes count as overlapping only by more than half a pixel on both axes, so edges that touch do
// not count. For a on x 0..10 and b on x 10..20, 10 < 10 - 0.5 fails and the test gives false.
bool Overlap(ImVec2 aMin, ImVec2 aMax, ImVec2 bMin, ImVec2 bMax)
{
    return aMin.x < bMax.x - 0.5f && bMin.x < aMax.x - 0.5f && aMin.y < bMax.y - 0.5f && bMin.y < aMax.y - 0.5f;
}

// "Inputs and outputs" at a wide, a middling and the narrowest width: every port's
// name is drawn whole (or cut with an ellipsis, never left out), and no line
// of the path diagram crosses a port's picker.
TEST(RouteScreenshot, InputsAndOutputsNameEveryPortAtEveryWidth)
{
    RealWindow window;
    if (!window.Open(1400, 1000))
        GTEST_SKIP() << window.skipReason;
    KeepLoadedLibrariesLoaded();
    const EnglishTexts english;
    MasterPortList = {MakeNamedTestPort(1, PortDirection_Source, "Virtual Raw MIDI 1-0"),
                      MakeNamedTestPort(2, PortDirection_Source, "Pads"),
                      MakeNamedTestPort(3, PortDirection_Destination, "Midi Through Port-0"),
                      MakeNamedTestPort(4, PortDirection_Destination, "Drum Machine")};
    Route keys;
    keys.uniqueId = 11;
    keys.name = "Keys to Synth";
    keys.inputs = {1, 2};
    keys.outputs = {3, 4};
    GetRoutesDocument().routes = {keys};
    GetEditorState() = EditorState{};
    GetRouteUiState(11).configurationVisible = true;
    RouteRuntimeStates().clear();
    Midi::PublishRouteUiState();
    const char* const names[] = {"Virtual Raw MIDI 1-0", "Pads", "Midi Through Port-0", "Drum Machine"};
    // Taken out of its home (as by its title bar), so that it keeps the
    // sizes given below.
    window.Frame([&] { DrawRouteConfigurationWindow(GetRoutesDocument().routes[0]); });
    // The second frame gives the loose window a place away from the top-left corner.
    window.Frame([&] {
        DrawRouteConfigurationWindow(GetRoutesDocument().routes[0]);
        ImGui::SetWindowPos("###route_config_11", ImVec2(10, 10));
    });

    // 480 is the narrowest width checked; every name has to pass at each of the three widths.
    for (float width : {1000.0f, 560.0f, 480.0f}) {
        Route& route = GetRoutesDocument().routes[0];
        auto draw = [&] {
            DrawRouteConfigurationWindow(route);
            ImGui::SetWindowPos("###route_config_11", ImVec2(0, 0));
            ImGui::SetWindowSize("###route_config_11", ImVec2(width, 990));
        };
        // Three frames at each width let the layout settle before the shot.
        for (int i = 0; i < 3; ++i)
            window.Frame(draw);
        Probe().enabled = true;
        Probe().items.clear();
        // One file per width, such as "RouteScreenshot.InputsAndOutputs_480".
        const std::string name = "RouteScreenshot.InputsAndOutputs_" + std::to_string(int(width));
        const ScreenshotInfo shot = window.Screenshot(name, draw);
        Probe().enabled = false;
        EXPECT_TRUE(shot.written) << shot.path;

        std::vector<const ProbeItem*> pickers;
        const ProbeItem* header = nullptr;
        // Each "##route_port_look" record is paired with the header drawn just before it, so
        // pickers hold the four port pickers in row order.
        for (const ProbeItem& item : Probe().items) {
            if (item.id == "##filtered_popup_header")
                header = &item;
            else if (item.id == "##route_port_look" && header)
                pickers.push_back(header);
        }
        ASSERT_EQ(pickers.size(), 4u) << width;
        for (size_t i = 0; i < pickers.size(); ++i) {
            const std::string& shown = pickers[i]->label;
            const bool whole = shown == names[i];
            // A cut name is longer than 4 bytes, its last three bytes equal kEllipsis, and what
            // comes before them is a prefix of the full name.
            const bool cut = shown.size() > 4 && shown.substr(shown.size() - 3) == kEllipsis &&
                             std::string(names[i]).rfind(shown.substr(0, shown.size() - 3), 0) == 0;
            EXPECT_TRUE(whole || cut) << "\"" << shown << "\" at " << width;
            // The picker's right edge must stay inside the window width.
            EXPECT_LE(pickers[i]->max.x, width) << names[i] << " at " << width;
        }
        // At 560 and 480 the two long names must still fit whole.
        if (width <= 560.0f) {
            EXPECT_EQ(pickers[0]->label, names[0]) << "a narrow section still names the ports whole";
            EXPECT_EQ(pickers[2]->label, names[2]);
        }
        int curves = 0;
        for (const ProbeItem& item : Probe().items) {
            if (item.id != "##route_path_curve_in" && item.id != "##route_path_curve_out")
                continue;
            ++curves;
            // A curve's record can run in either direction, so its corners are sorted into a
            // proper box before the overlap test.
            const ImVec2 min(std::min(item.min.x, item.max.x), std::min(item.min.y, item.max.y));
            const ImVec2 max(std::max(item.min.x, item.max.x), std::max(item.min.y, item.max.y));
            for (const ProbeItem* picker : pickers)
                EXPECT_FALSE(Overlap(min, max, picker->min, picker->max))
                    << "a line crosses " << picker->label << " at " << width;
        }
        // Two inputs and two outputs give four curves.
        EXPECT_EQ(curves, 4) << width;
    }
    GetRoutesDocument().routes.clear();
    MasterPortList.clear();
    GetEditorState() = EditorState{};
}

// A route named in a script the English interface does not use, its
// arpeggiator section on the internal clock, and an output picker open with
// its hint row.
TEST(RouteScreenshot, AJapaneseNameTheInternalClockAndThePortsHint)
{
    RealWindow window;
    if (!window.Open(1400, 1100))
        GTEST_SKIP() << window.skipReason;
    KeepLoadedLibrariesLoaded();
    // Whatever fails below, the next tests find the state they expect.
    struct Restore {
        AppSettings settings = GlobalAppSettings;
        EnglishTexts english;
        ~Restore()
        {
            GetRoutesDocument().routes.clear();
            MasterPortList.clear();
            GetEditorState() = EditorState{};
            GlobalAppSettings = settings;
        }
    } restore;
    GlobalAppSettings.language = "en-US";
    MasterPortList = {MakeNamedTestPort(1, PortDirection_Source, "Stage Piano"),
                      MakeNamedTestPort(3, PortDirection_Destination, "Tarnwick 1")};
    RoutesDocument& document = GetRoutesDocument();
    const std::string name = "\xE6\x9D\xB1\xE4\xBA\xAC Piano"; // 東京 Piano
    Route route;
    route.uniqueId = 21;
    route.name = name;
    route.inputs = {1};
    route.processors.resize(1);
    document.routes = {route};
    // The document's internal clock tempo, 120, is what the clock label shows below.
    document.internalClockBpm = 120;
    GetEditorState() = EditorState{};
    GetRouteUiState(21).configurationVisible = true;
    RouteRuntimeStates().clear();
    Midi::PublishRouteUiState();
    Route picked; // the picker's own route, so the one on screen stays as it is

    auto draw = [&] {
        // Called at the top of every frame, ahead of the windows that show the route name.
        NoteShownNameGlyphs();
        DrawRoutingAndConfiguration(document.routes[0], 380, ImVec2(860, 710));
        // The arpeggiator section open, as a click on its header leaves it.
        ImGui::Begin("###route_config_21");
        ImGui::BeginChild("RouteConfigurationContent");
        ImGui::PushID("processors_section_header");
        ImGui::GetStateStorage()->SetBool(ImGui::GetID("##expanded"), true);
        ImGui::PopID();
        ImGui::EndChild();
        ImGui::End();
        ImGui::SetNextWindowPos(ImVec2(870, 390));
        ImGui::SetNextWindowSize(ImVec2(520, 400));
        ImGui::Begin("Output picker", nullptr, ImGuiWindowFlags_NoSavedSettings);
        // The popup is opened under the "add_output" id scope the picker uses, and only when it is
        // not already open, so it is not reopened every frame.
        ImGui::PushID("add_output");
        if (!ImGui::IsPopupOpen("##filtered_popup"))
            ImGui::OpenPopup("##filtered_popup");
        ImGui::PopID();
        // The empty route has no outputs yet, so every usable output is offered.
        DrawAddOutputPicker(picked, AddRoutePortItems(picked, false));
        ImGui::End();
    };
    ScreenshotInfo shot = SettleAndShoot(window, draw, 4); // the name's glyphs are baked between frames
    ASSERT_TRUE(shot.written) << shot.path;
    EXPECT_GT(shot.distinctColours, 16) << "the frame is blank (" << window.videoDriver << ")";

    // Every character of the name has its own glyph: no "?" in its place.
    const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    // FindGlyphNoFallback gives null when a character would fall back to the font's replacement
    // glyph.
    for (ImWchar cp : {ImWchar(0x6771), ImWchar(0x4EAC)})
        EXPECT_NE(font->FindGlyphNoFallback(cp), nullptr) << std::hex << cp;
    ASSERT_NE(FindProbeItem("##clock_label"), nullptr);
    // With English texts and the internal clock at 120, the clock label reads as a sentence rather
    // than as a key.
    EXPECT_EQ(FindProbeItem("##clock_label")->label, "Internal clock, 120 bpm");
    ASSERT_NE(FindProbeItem("##popup_hint"), nullptr);
    EXPECT_EQ(FindProbeItem("##popup_hint")->label, Tr("routing.ports_hint"));
    EXPECT_EQ(FindProbeItem("##popup_hint_link")->label, std::string("Open MIDI Ports"));
}

} // namespace
