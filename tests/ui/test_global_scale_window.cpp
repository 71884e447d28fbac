// The global scale window: root and type pickers publish the placed pattern,
// the type shown follows the mask, the keys edit the pitch classes of the
// root's octave, outside changes reach the keyboard, and the lock.
#include <imgui.h>

#include <string>

#include <gtest/gtest.h>

#include "core/localisation.h"
#include "engine/scales.h"
#include "model/editor_state.h"
#include "model/routes_document.h"
#include "ui/rules/piano_layout.h"
#include "ui/rules/type_labels.h"
#include "ui/tools/global_scale_window.h"
#include "ui/ui_probe.h"
#include "ui_harness/ui_harness.h"

namespace {

const ProbeItem* Nth(const std::string& id, int n)
{
    for (const ProbeItem& item : Probe().items)
        if (item.id == id && n-- == 0)
            return &item;
    return nullptr;
}

class GlobalScaleWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadLocale("en-US");
        GetEditorState() = EditorState{};
        GetEditorState().globalScaleVisible = true;
        GetRoutesDocument().globalScaleMask.store(0xFFF);
        ui.draw = [] { DrawGlobalScaleWindow(); }; // in its place on the left
        ui.Step(2);
    }
    void TearDown() override
    {
        GetRoutesDocument().globalScaleMask.store(0xFFF);
        GlobalScaleRoot.store(0);
        // Later tests expect no language: an empty table and an emptied text cache.
        ReplaceTranslations({});
    }
    uint16_t Mask() const { return GetRoutesDocument().globalScaleMask.load(); }
    // Picker 0 is the root, 1 the type.
    void Choose(int picker, int row)
    {
        const ProbeItem* face = Nth("##filtered_popup_button/face", picker);
        ASSERT_NE(face, nullptr);
        ui.Click(ImVec2((face->min.x + face->max.x) / 2, (face->min.y + face->max.y) / 2));
        ui.Step();
        ASSERT_TRUE(ui.ClickItem("##filtered_item_" + std::to_string(row)));
        ui.Step();
    }
    std::string TypeCaption() const { return Nth("##filtered_popup_button", 1)->label; }
    // The centre of a key of the keyboard (notes 48..83 across its width).
    ImVec2 KeyCentre(int note) const
    {
        const ProbeItem* keys = FindProbeItem("##PianoKeyboard");
        const PianoLayout layout = ComputePianoLayout(48, 83, keys->min.x, keys->min.y, keys->max.x - keys->min.x,
                                                      ImGui::GetFontSize());
        for (const PianoKeyRect& k : layout.keys)
            if (k.note == note)
                return ImVec2((k.x0 + k.x1) / 2, k.y0 + (k.y1 - k.y0) * 0.8f);
        return ImVec2(-1, -1);
    }
    UiHarness ui;
};

TEST_F(GlobalScaleWindowTest, RootAndTypePublishThePlacedPattern)
{
    Choose(1, 1); // Major
    EXPECT_EQ(GetEditorState().globalScaleType, 1);
    EXPECT_EQ(Mask(), 0xAB5);
    Choose(0, 2); // D
    EXPECT_EQ(GetEditorState().globalScaleRoot, 2);
    EXPECT_EQ(Mask(), 0xAD6);
    EXPECT_EQ(GlobalScaleRoot.load(), 2) << "the engine's root follows";
    EXPECT_EQ(GlobalScaleKeyMask().m0 & 0xFFF, 0xAD6u) << "the keyboard shows the same pitch classes";
    EXPECT_EQ(TypeCaption(), GetScaleTypeItems()[1].label);
}

TEST_F(GlobalScaleWindowTest, TypeShownFollowsTheMaskAndARootReplacesACustomMask)
{
    GetEditorState().globalScaleType = 21; // Ionian, Major's pattern
    GetRoutesDocument().globalScaleMask.store(0xAB5);
    ui.Step();
    EXPECT_EQ(TypeCaption(), GetScaleTypeItems()[21].label) << "the stored type while it matches";
    GetRoutesDocument().globalScaleMask.store(0x001);
    ui.Step();
    EXPECT_EQ(TypeCaption(), Tr("modifier.scale_source.custom"));
    EXPECT_EQ(GlobalScaleKeyMask().m0 & 0xFFF, 0x001u) << "an outside change reaches the keyboard";
    Choose(0, 0);
    EXPECT_EQ(Mask(), 0xAB5) << "the stored type placed on the root";
}

TEST_F(GlobalScaleWindowTest, EditableKeysAreTheRootsOctave)
{
    Choose(1, 1);
    Choose(0, 2); // D major: 0xAD6
    ui.Click(KeyCentre(64)); // E, pitch class 4, inside 62..73
    EXPECT_EQ(Mask(), 0xAD6 & ~0x010) << "switched off in the same frame";
    ui.Click(KeyCentre(61)); // below the octave: dimmed, not editable
    EXPECT_EQ(Mask(), 0xAD6 & ~0x010);
    ui.Click(KeyCentre(73)); // C#4, the octave's top key
    EXPECT_EQ(Mask(), 0xAD6 & ~0x010 & ~0x002);
}

TEST_F(GlobalScaleWindowTest, LockFlipsWithItsIconAndTooltip)
{
    const std::string lock = std::string(Tr("global_scale.lock_label")) + "##global_scale_lock";
    ImVec2 centre;
    ASSERT_TRUE(ui.ItemCentre(lock + "/face", centre));
    ui.Click(centre);
    EXPECT_TRUE(GetEditorState().globalScaleLocked);
    ui.Step();
    EXPECT_EQ(ui.TooltipOf(lock), Tr("global_scale.locked"));
    ui.Click(centre);
    EXPECT_FALSE(GetEditorState().globalScaleLocked);
}

} // namespace
