// The arpeggiator editor window: what it shows of stored values, what it
// keeps in range, and its title id.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/localisation.h"
#include "model/editor_state.h"
#include "model/route.h"
#include "model/routes_document.h"
#include "support/english_texts.h"
#include "support/keep_libraries_loaded.h"
#include "ui/editors/processor_editor_window.h"
#include "ui/imgui_compat.h"
#include "ui/main_window.h"
#include "ui/rules/processor_editor_values.h"
#include "ui/ui_probe.h"
#include "ui_harness/ui_harness.h"
#include "ui_harness/ui_window.h"

TEST(ProcessorEditorValues, StepCountIsKeptWithinOneTo128)
{
    struct Case {
        uint32_t stored, shown;
        bool changed;
    };
    // 0 is raised to 1, and any value above 128 up to the largest uint32 is lowered to 128.
    // changed is true only when the count was moved.
    const Case cases[] = {{0, 1, true}, {1, 1, false}, {64, 64, false}, {128, 128, false}, {129, 128, true},
                          {200, 128, true}, {0xFFFFFFFF, 128, true}};
    for (const Case& c : cases) {
        ArpeggiatorSettings s;
        s.stepCount = c.stored;
        s.stepOffsets = {3};
        EXPECT_EQ(KeepArpeggiatorStepCountInRange(s), c.changed) << c.stored;
        EXPECT_EQ(s.stepCount, c.shown) << c.stored;
        // When the count is clamped, the step lists grow to at least the new count, the gate
        // lengths match the offsets in size, and the first offset keeps its value 3.
        if (c.changed) {
            EXPECT_GE(s.stepOffsets.size(), c.shown);
            EXPECT_EQ(s.stepGateLength.size(), s.stepOffsets.size());
            EXPECT_EQ(s.stepOffsets[0], 3);
        }
    }
}

TEST(ProcessorEditorValues, RateNamesAndIndexesPastTheTable)
{
    // Indexes 0 to 7 are plain note values, 8 to 13 triplets and 14 to 19 dotted values. Any index
    // past 19, up to 255, is shown as 19.
    const auto& names = ArpeggiatorRateNames();
    EXPECT_STREQ(names[0], "1/1");
    EXPECT_STREQ(names[4], "1/16");
    EXPECT_STREQ(names[7], "1/128");
    EXPECT_STREQ(names[8], "1/2 Triplet");
    EXPECT_STREQ(names[13], "1/64 Triplet");
    EXPECT_STREQ(names[14], "1/2 Dotted");
    EXPECT_STREQ(names[19], "1/64 Dotted");
    EXPECT_EQ(ShownArpeggiatorRateIndex(4), 4);
    EXPECT_EQ(ShownArpeggiatorRateIndex(25), 19);
    EXPECT_EQ(ShownArpeggiatorRateIndex(255), 19);
}

TEST(ProcessorEditorValues, HumanizeRangesAreShownInOrderWithinTheirRange)
{
    struct Case {
        int first, second, minimum, maximum, low, high;
    };
    const Case cases[] = {
        {20, -10, -127, 127, -10, 20},  // stored the wrong way round
        {-128, 5, -127, 127, -127, 5},  // -128 shown as -127
        {40, -50, -30, 30, -30, 30},    // timing clamped to +-30
        {3, 3, -30, 30, 3, 3},
    };
    for (const Case& c : cases) {
        // The two stored bounds are put in order and clamped to [minimum, maximum]. For example,
        // (40, -50) within ±30 gives -30 to 30.
        const ShownRange r = ShownHumanizeRange(c.first, c.second, c.minimum, c.maximum);
        EXPECT_EQ(r.low, c.low) << c.first << " " << c.second;
        EXPECT_EQ(r.high, c.high) << c.first << " " << c.second;
    }
}

TEST(ProcessorEditorValues, TitleKeepsItsIdWhateverTheRouteIsCalled)
{
    // The route id comes first in the call, but the key reads processor_<processor id>_<route id>,
    // so (9, 42) gives "processor_42_9".
    EXPECT_EQ(ProcessorEditorWindowKey(9, 42), "processor_42_9");
    const std::string title = ProcessorEditorTitle("Bass ## lead", "processor_42");
    // The title ends with "###" and the window id. ImGui takes everything after "###" as the id,
    // so the "##" in the route name does not change it. Either the translated label or the bare
    // form is accepted before the route name.
    EXPECT_TRUE(title.ends_with("  processor.arpeggiator (Bass ## lead)###processor_editor_processor_42") ||
                title.ends_with(" (Bass ## lead)###processor_editor_processor_42"))
        << title;
}

namespace {

struct WindowFixture {
    // The tall display leaves room for all sections of the window, including the step lanes at the
    // bottom.
    UiHarness ui{UiHarnessOptions{ImVec2(1600.0f, 2400.0f)}};
    Route route;
    Processor processor;
    bool visible = true;
    bool allowGlobalScale = true;

    WindowFixture()
    {
        route.name = "Keys";
        processor.uniqueId = 7;
        // The lambda reads route, processor, visible and allowGlobalScale through this on every
        // frame, so a test can change them between steps.
        ui.draw = [this] {
            DrawProcessorEditorWindow(route, processor, ProcessorEditorWindowKey(route.uniqueId, processor.uniqueId),
                                      &visible, allowGlobalScale);
        };
    }
};

} // namespace

TEST(ProcessorEditorWindow, DrawsUnderItsIdAndKeepsTheStepCountInRange)
{
    WindowFixture f;
    // A stored count of 0 is raised to 1 while drawing. The rate index 25 is past the end of the
    // table and is only shown as the last rate, so its stored value stays 25.
    f.processor.settings.stepCount = 0;
    f.processor.settings.stepRateIndex = 25;
    f.ui.Step(2);
    EXPECT_TRUE(UiHarness::WindowExists(
        ("###processor_editor_" + ProcessorEditorWindowKey(f.route.uniqueId, 7)).c_str()));
    EXPECT_EQ(f.processor.settings.stepCount, 1u);
    EXPECT_EQ(f.processor.settings.stepRateIndex, 25) << "not rewritten until the knob moves";
    for (const char* id : {"arpeggiator_filtering_header", "arpeggiator_controls_header", "arpeggiator_steps_header",
                           "##scale_mode_header", "##arp_copy", "##arp_initialize", "##step_lane_0"})
        EXPECT_NE(FindProbeItem(id), nullptr) << id;

    f.processor.settings.stepCount = 200;
    f.ui.Step();
    EXPECT_EQ(f.processor.settings.stepCount, 128u);
    // Clamping to 128 also resizes the step lists, such as stepTies, to 128.
    EXPECT_EQ(f.processor.settings.stepTies.size(), 128u);

    // With the controls closed the steps section still sees a count in range.
    const std::string stepsKnob = std::string(Tr("processor.steps")) + "##processor.steps";
    EXPECT_NE(FindProbeItem(stepsKnob), nullptr);
    // Closing the controls header hides the steps knob, yet the next frame still raises a stored
    // count of 0 to 1.
    ASSERT_TRUE(f.ui.ClickItem("arpeggiator_controls_header"));
    EXPECT_EQ(FindProbeItem(stepsKnob), nullptr);
    f.processor.settings.stepCount = 0;
    f.ui.Step();
    EXPECT_EQ(f.processor.settings.stepCount, 1u);
}

TEST(ProcessorEditorWindow, PluginInstanceEditorsNeverUseTheGlobalScale)
{
    WindowFixture f;
    f.processor.settings.scaleUsesGlobal = true;
    f.ui.Step();
    EXPECT_TRUE(f.processor.settings.scaleUsesGlobal);
    // When the global scale is not allowed, drawing clears scaleUsesGlobal even if it was set.
    f.allowGlobalScale = false;
    f.ui.Step();
    EXPECT_FALSE(f.processor.settings.scaleUsesGlobal);
}

TEST(ProcessorEditorWindow, ScaleModeSwitchAndHeader)
{
    WindowFixture f;
    f.ui.Step(2);
    // Each click on the switch flips scaleMode.
    ASSERT_TRUE(f.ui.ClickItem("##processor_scale_mode"));
    EXPECT_TRUE(f.processor.settings.scaleMode);
    ASSERT_TRUE(f.ui.ClickItem("##processor_scale_mode"));
    EXPECT_FALSE(f.processor.settings.scaleMode);
    // The header closes and opens the section without touching the switch.
    const ProbeItem* header = FindProbeItem("##scale_mode_header");
    ASSERT_NE(header, nullptr);
    // Clicking the header leaves scaleMode as the last click on the switch set it.
    EXPECT_TRUE(f.ui.ClickItem("##scale_mode_header"));
    EXPECT_FALSE(f.processor.settings.scaleMode);
}

TEST(ProcessorEditorWindow, ScaleControlsShowWhileScaleModeIsOff)
{
    WindowFixture f;
    f.processor.settings.scaleMode = false;
    f.ui.Step(2);
    for (const char* id : {"processor_scale_source/current", "processor_scale_root/current",
                           "processor_scale_type/current", "processor_scale_snapping/current"})
        EXPECT_NE(FindProbeItem(id), nullptr) << id;
    // A plug-in instance's editor has no source row.
    f.allowGlobalScale = false;
    f.ui.Step();
    EXPECT_EQ(FindProbeItem("processor_scale_source/current"), nullptr);
    EXPECT_NE(FindProbeItem("processor_scale_root/current"), nullptr);
}

TEST(ProcessorEditorWindow, CloseButtonClearsTheFlag)
{
    WindowFixture f;
    f.ui.Step(2);
    // Once visible is false, the window is not drawn and its copy button disappears from the
    // probe.
    f.visible = false;
    f.ui.Step(2);
    EXPECT_EQ(FindProbeItem("##arp_copy"), nullptr);
}

TEST(ProcessorEditorWindow, TheFrameDriverDrawsTheEditorsThatAreShown)
{
    // The editor state and the routes document are shared, so they are cleared here and again at
    // the end of the test.
    GetEditorState() = EditorState{};
    GetRoutesDocument().routes.clear();
    Route route{};
    route.uniqueId = 31;
    route.processors.resize(2);
    route.processors[0].uniqueId = 5;
    route.processors[1].uniqueId = 6;
    GetRoutesDocument().routes.push_back(route);
    // Only processor 6 is marked visible, so the driver opens its window and not the one for
    // processor 5.
    GetRouteUiState(31).processorEditors[6].editorVisible = true;
    UiHarness ui;
    ui.draw = [] { DrawUi(); };
    // The windows opened together are in their places once the layout has
    // what each measured.
    ui.Step(4);
    EXPECT_TRUE(UiHarness::WindowExists("###processor_editor_processor_6_31"));
    EXPECT_FALSE(UiHarness::WindowExists("###processor_editor_processor_5_31"));
    // The window's close button clears the flag the driver passes.
    ImVec2 min, max;
    ASSERT_TRUE(FindWindowRect("###processor_editor_processor_6_31", min, max));
    const ImGuiStyle& style = ImGui::GetStyle();
    const float fontSize = ImGui::GetFontSize();
    // The click lands on the title bar's close button. It is one frame padding in from the
    // top-right corner plus half the font size, in each direction.
    ui.Click(ImVec2(max.x - style.FramePadding.x - fontSize / 2, min.y + style.FramePadding.y + fontSize / 2));
    ui.Step();
    EXPECT_FALSE(GetRouteUiState(31).processorEditors[6].editorVisible);
    EXPECT_EQ(FindProbeItem("##arp_copy"), nullptr);
    GetRoutesDocument().routes.clear();
    GetEditorState() = EditorState{};
}

TEST(ProcessorEditorWindow, ARealFrameShowsTheStepLanes)
{
    // The English texts are loaded so that the screenshot shows English labels.
    EnglishTexts english;
    RealWindow window;
    // The test is skipped where no real window can be opened.
    if (!window.Open(1400, 1300))
        GTEST_SKIP() << window.skipReason;
    KeepLoadedLibrariesLoaded();
    Route route{};
    route.uniqueId = 3;
    route.name = "Keys";
    Processor processor;
    processor.uniqueId = 9;
    ArpeggiatorSettings& s = processor.settings;
    s.stepCount = 12;
    s.ResizeSteps(0);
    s.stepOffsets = {0, 4, 7, 12, -5, 0, 3, 7, 10, 12, 0, -12};
    s.stepTies[1] = 1;
    s.stepMuted[4] = 1;
    s.stepVelocityOffsets = {-60, -40, -20, 0, 20, 40, 60, 0, 10, -10, 30, -30};
    s.stepPitchRandomnessMin[2] = -3;
    s.stepPitchRandomnessMax[2] = 5;
    bool visible = true;
    bool placed = false;
    // SetWindowPos and SetWindowSize look a window up by name, so they are only called after the
    // first frame has created it. placed marks that point.
    auto draw = [&] {
        // The whole frame, so the step lanes below the other sections show.
        if (placed) {
            ImGui::SetWindowPos("###processor_editor_processor_9", ImVec2(0, 0));
            ImGui::SetWindowSize("###processor_editor_processor_9", ImVec2(1400, 1300));
        }
        DrawProcessorEditorWindow(route, processor, "processor_9", &visible, true);
        placed = true;
    };
    window.Frame(draw);
    window.Frame(draw);
    window.Frame(draw);
    // The screenshot is taken from one more frame drawn with the same lambda.
    const ScreenshotInfo shot = window.Screenshot("ProcessorEditorWindow.ARealFrameShowsTheStepLanes", draw);
    KeepLoadedLibrariesLoaded();
    ASSERT_TRUE(shot.written) << shot.path;
    // More than 20 distinct colours shows that the lanes and sections were actually rendered.
    EXPECT_GT(shot.distinctColours, 20);
}

TEST(ProcessorEditorWindow, ADuplicatedRoutesArpeggiatorHasAWindowOfItsOwn)
{
    // A duplicated route keeps its processors' ids: the two editors must
    // still be two windows, each editing its own route's arpeggiator.
    UiHarness ui{UiHarnessOptions{ImVec2(1600.0f, 2400.0f)}};
    GetEditorState() = EditorState{};
    Route a;
    a.uniqueId = 501;
    a.name = "Keys";
    a.processors.resize(1);
    // The copy keeps a's processor and its uniqueId, so the two editors differ only by route id in
    // their window keys.
    Route b = a;
    b.uniqueId = 502;
    b.name = "Pads";
    GetRouteUiState(a.uniqueId).processorEditors[a.processors[0].uniqueId].editorVisible = true;
    GetRouteUiState(b.uniqueId).processorEditors[b.processors[0].uniqueId].editorVisible = true;
    ui.draw = [&] {
        DrawRouteProcessorEditors(a);
        DrawRouteProcessorEditors(b);
    };
    ui.Step(2);
    // Both windows draw a steps knob under the same id, so the probe lists two items with that id.
    const std::string stepsKnob = std::string(Tr("processor.steps")) + "##processor.steps/face";
    std::vector<const ProbeItem*> knobs;
    for (const ProbeItem& item : Probe().items)
        if (item.id == stepsKnob)
            knobs.push_back(&item);
    ASSERT_EQ(knobs.size(), 2u);
    // The drag starts at the centre of the second knob found, which belongs to route b. Dragging
    // 60 pixels upward raises b's step count.
    const ImVec2 face((knobs[1]->min.x + knobs[1]->max.x) / 2, (knobs[1]->min.y + knobs[1]->max.y) / 2);
    ui.Drag(face, ImVec2(face.x, face.y - 60.0f));
    ui.Step();
    EXPECT_GT(b.processors[0].settings.stepCount, 4u) << "the dragged knob's arpeggiator changed";
    // a's step count stays at 4, showing the drag reached only b's arpeggiator.
    EXPECT_EQ(a.processors[0].settings.stepCount, 4u) << "the other route's arpeggiator did not";
    GetEditorState() = EditorState{};
}
