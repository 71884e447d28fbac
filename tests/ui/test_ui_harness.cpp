// The headless harness itself: clicks, drags, keys and text reach widgets.
#include <SDL.h>
#include <imgui.h>

#include <string>

#include <gtest/gtest.h>

#include "ui/imgui_compat.h"
#include "ui_harness/ui_harness.h"

namespace {

TEST(UiHarness, ClicksDragsKeysAndTextReachWidgets)
{
    UiHarness ui;
    int clicks = 0;
    float value = 0.0f;
    bool enter = false;
    bool escape = false;
    static char text[64] = "";
    ui.draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 400));
        ImGui::Begin("Harness###harness");
        if (ImGui::Button("Press##press"))
            ++clicks;
        // Each widget is reported to the probe under its id right after it is drawn; ClickItem and
        // FindProbeItem below find it by that id.
        ProbeReport("##press", "Press");
        ImGui::SliderFloat("##slider", &value, 0.0f, 1.0f);
        ProbeReport("##slider", "");
        ImGui::InputText("##name", text, sizeof text);
        ProbeReport("##name", "");
        // The flag is or-ed with its previous value, so a press seen in any frame stays true after
        // later frames in which the key is up.
        enter = enter || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter));
        escape = escape || ImGui::IsKeyPressed(SDL_SCANCODE_ESCAPE);
        ImGui::End();
    };
    ui.Step();
    EXPECT_TRUE(UiHarness::WindowExists("###harness"));
    ASSERT_TRUE(ui.ClickItem("##press"));
    EXPECT_EQ(clicks, 1);

    const ProbeItem* slider = FindProbeItem("##slider");
    ASSERT_NE(slider, nullptr);
    ImVec2 mid((slider->min.x + slider->max.x) / 2, (slider->min.y + slider->max.y) / 2);
    // The press starts 2 px inside the left edge so it lands on the slider, and the release is 50
    // px past the right edge, so the value clamps to the maximum 1.0.
    ui.Drag(ImVec2(slider->min.x + 2, mid.y), ImVec2(slider->max.x + 50, mid.y));
    EXPECT_FLOAT_EQ(value, 1.0f);

    ASSERT_TRUE(ui.ClickItem("##name"));
    // The text includes non-ASCII bytes, which must reach the buffer unchanged.
    ui.TypeText("Grand \xE2\x99\xAA");
    // The check follows one more frame, after the typed characters have been through InputText.
    ui.Step();
    EXPECT_EQ(std::string(text), "Grand \xE2\x99\xAA");
    ui.PressNamedKey(ImGuiKey_Enter);
    EXPECT_TRUE(enter);
    ui.PressKey(SDL_SCANCODE_ESCAPE);
    EXPECT_TRUE(escape);
}

} // namespace
