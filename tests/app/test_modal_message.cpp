// The shared modal message driven headless: the quit question's buttons.
#include <imgui.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include "app/main_loop.h"
#include "support/english_texts.h"
#include "ui/main_window.h"
#include "ui/modal_message.h"

namespace {

// Each test gets a fresh ImGui context with its font atlas built, and the shared modal record and
// quit flag are reset around it, so no test sees another's popup or answer.
class ModalMessageFrames : public ::testing::Test {
protected:
    KeyTexts keys; // the buttons are found by their texts' keys
    void SetUp() override
    {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // With no ini file, window positions are neither read from disk nor left on it between
        // runs.
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(800, 600);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int w = 0;
        int h = 0;
        io.Fonts->AddFontDefault();
        // The atlas texture must be built before NewFrame, which otherwise asserts; the pixels
        // themselves are not used.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        Shell().quitConfirmed = false;
        Frame(); // a press on a context's very first frame is not seen
    }
    void TearDown() override
    {
        ImGui::DestroyContext();
        SharedModalMessage() = ModalMessage{};
        Shell().quitConfirmed = false;
    }

    // The quit answer is applied in the same frame that drew the buttons, so a click's result is
    // visible as soon as Click returns.
    void Frame()
    {
        ImGui::NewFrame();
        DrawModalMessage();
        ApplyQuitAnswer();
        ImGui::Render();
    }

    // Moves the mouse over the popup until the button with this label is
    // hovered; false when it is not there.
    bool HoverButton(const std::string& label)
    {
        ImGuiWindow* popup = ImGui::FindWindowByName((SharedModalMessage().titleText + "###modal_message").c_str());
        if (!popup)
            return false;
        // The ID is hashed within the popup's ID stack from the full label, "##" suffix included,
        // so it matches a button drawn with that label directly in the popup.
        ImGuiID id = popup->GetID(label.c_str());
        ImGuiIO& io = ImGui::GetIO();
        // Scans row by row, 6 px across and 3 px down, with one frame per position, since
        // HoveredId is only set while a frame runs; a 300x120 popup costs up to 50 × 40 = 2000
        // frames.
        for (float y = popup->Pos.y; y < popup->Pos.y + popup->Size.y; y += 3)
            for (float x = popup->Pos.x; x < popup->Pos.x + popup->Size.x; x += 6) {
                io.MousePos = ImVec2(x, y);
                Frame();
                if (GImGui->HoveredId == id)
                    return true;
            }
        return false;
    }

    // Press in one frame and release in the next: an ImGui button reports its click on release, so
    // the answer lands in the second frame.
    void Click()
    {
        ImGui::GetIO().MouseDown[0] = true;
        Frame();
        ImGui::GetIO().MouseDown[0] = false;
        Frame();
    }
};

TEST_F(ModalMessageFrames, ConfirmQuitsWithoutAskingAgain)
{
    ShowQuitDialog();
    Frame();
    EXPECT_TRUE((GImGui->OpenPopupStack.Size > 0));
    ASSERT_TRUE(HoverButton(SharedModalMessage().confirmText + "##modal_confirm"));
    Click();
    EXPECT_TRUE(Shell().quitConfirmed);
    EXPECT_FALSE(SharedModalMessage().isOpen);
    EXPECT_TRUE(SharedModalMessage().titleText.empty()) << "the whole record is cleared";
    Frame();
    EXPECT_FALSE((GImGui->OpenPopupStack.Size > 0));
}

TEST_F(ModalMessageFrames, CancelKeepsRunning)
{
    ShowQuitDialog();
    Frame();
    ASSERT_TRUE(HoverButton("common.cancel##modal_cancel"));
    Click();
    EXPECT_FALSE(Shell().quitConfirmed);
    EXPECT_FALSE(SharedModalMessage().isOpen);
    Frame();
    EXPECT_FALSE((GImGui->OpenPopupStack.Size > 0));
}

TEST_F(ModalMessageFrames, AnInformationHasOnlyItsConfirmButton)
{
    SharedModalMessage() = {"Title", "Saved.", "OK", ModalActionNone, ModalSeveritySuccess, true};
    Frame();
    EXPECT_FALSE(HoverButton("common.cancel##modal_cancel"));
    ASSERT_TRUE(HoverButton("OK##modal_confirm"));
    Click();
    EXPECT_FALSE(SharedModalMessage().isOpen);
    EXPECT_FALSE(Shell().quitConfirmed);
}

} // namespace
