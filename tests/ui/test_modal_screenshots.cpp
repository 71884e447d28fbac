// The modal dialogs in a real window: each opens centred in the program
// window with the one dialog width (460 px at the 16 px font, less on a
// narrow program window), at the default interface scale and a larger one.
// The screenshots are kept in <build>/screenshots/.
#include <imgui.h>

#include <algorithm>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "support/english_texts.h"
#include "support/keep_libraries_loaded.h"
#include "support/temp_home.h"

#include "core/settings.h"
#include "model/editor_state.h"
#include "ui/imgui_compat.h"
#include "ui/main_window.h"
#include "ui/main_window_state.h"
#include "ui/modal_message.h"
#include "ui_harness/ui_window.h"

namespace {

// The fixture adds nothing to TempHome, so each test gets TempHome's setup and teardown unchanged.
class ModalScreenshots : public TempHome {};

// name goes into the screenshot file name, window is the ImGui window id that FindWindowRect looks
// up, and ask sets the state that opens the dialog.
struct Dialog {
    const char* name;
    const char* window;
    std::function<void()> ask;
};

TEST_F(ModalScreenshots, EveryDialogOpensCentredWithTheOneWidth)
{
    const EnglishTexts english;
    const Dialog dialogs[] = {
        {"About", "###about", [] { GetEditorState().aboutVisible = true; }},
        {"Welcome", "###welcome", [] { WelcomeRequested() = true; }},
        {"Message", "###modal_message",
         [] {
             ModalMessage& message = SharedModalMessage();
             message.titleText = "Quit Tarnwick?";
             message.messageText = "The routes have changes that are not saved.";
             message.confirmText = "Quit";
             message.isOpen = true;
         }},
    };
    struct Size {
        int width;
        int height;
        float uiScale;
    };
    // The narrow 420 px window is where the viewport cap can win: with a 16 px font and 8 px
    // padding the width would be min(460, 420 - 32) = 388.
    for (const Size size : {Size{1280, 800, 1.0f}, Size{1280, 800, 1.5f}, Size{420, 640, 1.0f}}) {
        RealWindow window;
        // A window that cannot be opened skips the test instead of failing it.
        if (!window.Open(size.width, size.height))
            GTEST_SKIP() << window.skipReason;
        KeepLoadedLibrariesLoaded();
        GlobalAppSettings.uiScale = size.uiScale;
        // One frame first, so the new scale is in effect before a dialog opens and the font size
        // is read.
        window.Frame(DrawUi); // the scale is applied
        for (const Dialog& dialog : dialogs) {
            // The float text is cut to three characters, so 1.5f gives "1.5" and the first shot is
            // Modal_About_1280x800_scale1.0.
            const std::string name = std::string("Modal_") + dialog.name + "_" + std::to_string(size.width) + "x" +
                                     std::to_string(size.height) + "_scale" + std::to_string(size.uiScale).substr(0, 3);
            SCOPED_TRACE(name);
            GetEditorState() = EditorState{};
            GetEditorState().routingVisible = false;
            GetEditorState().keyboardVisible = false;
            GetEditorState().portsVisible = false;
            MainWindow() = MainWindowState{};
            dialog.ask();
            // Several frames, so the dialog has opened, been measured and placed before its
            // rectangle is read.
            for (int i = 0; i < 4; ++i)
                window.Frame(DrawUi);
            const ScreenshotInfo shot = window.Screenshot(name, DrawUi);
            EXPECT_TRUE(shot.written) << shot.path;
            ImVec2 min;
            ImVec2 max;
            ASSERT_TRUE(FindWindowRect(dialog.window, min, max));
            const ImGuiViewport* viewport = ImGui::GetMainViewport();
            // 460 px scaled with the font, e.g. 690 px for a 24 px font, capped at the viewport
            // width less four window paddings.
            const float expected = std::min(460.0f / 16.0f * ImGui::GetFontSize(),
                                            viewport->Size.x - 4.0f * ImGui::GetStyle().WindowPadding.x);
            EXPECT_NEAR(max.x - min.x, expected, 1.0f);
            EXPECT_NEAR((min.x + max.x) / 2.0f, viewport->GetCenter().x, 1.0f);
            EXPECT_NEAR((min.y + max.y) / 2.0f, viewport->GetCenter().y, 1.0f);
            // Closed again, so that the next dialog opens anew.
            GetEditorState().aboutVisible = false;
            WelcomeRequested() = false;
            // All three ways of asking are undone, whichever this dialog used, and two frames let
            // the popup close before the next one is asked for.
            SharedModalMessage() = ModalMessage{};
            for (int i = 0; i < 2; ++i)
                window.Frame(DrawUi);
        }
        GlobalAppSettings.uiScale = 1.0f;
    }
}

} // namespace
