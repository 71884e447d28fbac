// The main window driver: one call draws a whole frame in a fixed order, and
// every later window plugs in at its place in that order.
#include "ui/main_window.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <string>

#include "core/app_info.h"
#include "core/localisation.h"
#include "core/platform/platform.h"
#include "engine/publication.h"
#include "model/editor_state.h"
#include "model/undo.h"
#include "model/vst_instance_registry.h"
#include "ui/editors/processor_editor_window.h"
#include "ui/editors/modifier_editor_window.h"
#include "ui/editors/port_modifier_editors.h"
#include "ui/editors/route_config_window.h"
#include "ui/editors/routing_window.h"
#include "ui/frame_requests.h"
#include "ui/icons.h"
#include "ui/home_tabs.h"
#include "ui/home_layout.h"
#include "ui/imgui_compat.h"
#include "ui/knob.h"
#include "ui/labels.h"
#include "ui/main_menu.h"
#include "ui/main_window_state.h"
#include "ui/modal_dialogs.h"
#include "ui/name_glyphs.h"
#include "ui/modal_message.h"
#include "ui/status_bar.h"
#include "ui/text_wrap.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "ui/tools/global_scale_window.h"
#include "ui/tools/log_window.h"
#include "ui/tools/midi_ports_window.h"
#include "ui/tools/onscreen_keyboard_window.h"
#include "ui/tools/visualizer_window.h"
#include "ui/tools/vst_instance_editors.h"
#include "ui/tools/vst_plugins_window.h"
#include "ui/tools/remote_control_window.h"
#include "ui/tools/settings_window.h"
#include "ui/ui_probe.h"
#include "ui/window_sizes.h"

std::vector<std::string>*& DrawUiTrace()
{
    static std::vector<std::string>* trace = nullptr;
    return trace;
}

std::function<int64_t()>& DrawUiClock()
{
    static std::function<int64_t()> clock = [] { return UndoClockNowMs(); };
    return clock;
}

namespace {

void Trace(const char* step)
{
    if (DrawUiTrace())
        DrawUiTrace()->push_back(step);
}

float TextButtonWidth(const char* text)
{
    return ImGui::CalcTextSize(text).x + 2.0f * ImGui::GetStyle().FramePadding.x;
}

} // namespace

uint64_t PublishAndRecordRoutes(RoutesDocument& document, int64_t nowMs,
                                const std::function<void(uint64_t)>& publish)
{
    const uint64_t hash = FrameHashRoutesDocument(document);
    if (hash != document.publishedHash && publish)
        publish(hash);
    RecordRoutesUndoStep(hash, nowMs);
    return hash;
}

void DrawEmptyHomes()
{
    // The homes of the default layout, drawn behind the windows that fill
    // them (SetNextWindowHome), so an empty one shows as a framed area.
    ImVec2 workMin, workMax;
    CurrentWorkRect(workMin, workMax);
    const HomeRects rects = DefaultHomeRects(workMin, workMax, ImGui::GetFrameHeight(), CurrentHomeSplit());
    ImDrawList* drawList = ImGui::GetBackgroundDrawList();
    const ImU32 fill = ImGui::GetColorU32(ImGuiCol_WindowBg);
    const ImU32 border = ImGui::GetColorU32(ImGuiCol_Border, 1.0f);
    const LayoutRect* homes[] = {&rects.left, &rects.right, &rects.bottom};
    const char* ids[] = {"##home_left", "##home_right", "##home_bottom"};
    for (int i = 0; i < kHomeCount; ++i) {
        ImVec2 min(homes[i]->x, homes[i]->y);
        ImVec2 max(homes[i]->Right(), homes[i]->Bottom());
        drawList->AddRectFilled(min, max, fill);
        drawList->AddRect(min, max, border);
        ProbeReportRect(ids[i], "", min, max);
    }
}

void DrawAboutDialog()
{
    EditorState& state = GetEditorState();
    if (!state.aboutVisible)
        return;
    const std::string title = MakeWindowTitle(IconInfo, "window.about", "about");
    if (!BeginCenteredModal(title.c_str(), &state.aboutVisible))
        return;
    const std::string version = std::string(IconTag) + "  " + TrFormat("about.version", kAppVersion);
    ImGui::TextUnformatted(version.c_str());
    ProbeReport("##about_version", version.c_str());
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    ImGui::TextUnformatted(Tr("about.copyright"));
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    if (KnobButton(Tr("about.homepage"), IconGlobe, false))
        Tarnwick::Platform::OpenUrl(HomePageAddress());
    ImGui::SameLine();
    if (KnobButton(Tr("welcome.documentation"), IconBook, false))
        Tarnwick::Platform::OpenUrl(DocumentationAddress());
    ImGui::EndPopup();
}

void DrawModalMessage()
{
    ModalMessage& message = SharedModalMessage();
    if (!message.isOpen)
        return;
    // The last "###" fixes the popup's id whatever the title says.
    const std::string title = message.titleText + "###modal_message";
    if (!BeginCenteredModal(title.c_str(), nullptr))
        return;
    const ImGuiStyle& style = ImGui::GetStyle();

    ThemeColor color = ThemeColor_Info;
    const char* glyph = IconInfo;
    if (message.severity == ModalSeverityWarning) {
        color = ThemeColor_Warning;
        glyph = IconWarning;
    } else if (message.severity == ModalSeveritySuccess) {
        color = ThemeColor_Success;
        glyph = IconSmile;
    }
    const float glyphSize = 2.0f * ImGui::GetFontSize();
    ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), glyphSize, ImGui::GetCursorScreenPos(),
                                        ImGui::GetColorU32(PaletteColor(color)), glyph);
    ImGui::Dummy(ImVec2(glyphSize, glyphSize));
    ImGui::SameLine();
    WrappedText(message.messageText);
    ImGui::Spacing();

    const int32_t action = message.action;
    const char* cancelText = Tr("common.cancel");
    float rowWidth = TextButtonWidth(message.confirmText.c_str());
    if (action != ModalActionNone)
        rowWidth += TextButtonWidth(cancelText) + style.ItemSpacing.x;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(ImGui::GetContentRegionAvail().x - rowWidth, 0.0f));
    int chosen = 0; // 1 confirm, 2 cancel
    if (action != ModalActionNone) {
        if (ImGui::Button((std::string(cancelText) + "##modal_cancel").c_str()))
            chosen = 2;
        ProbeReport("##modal_cancel", cancelText);
        ImGui::SameLine();
    }
    if (ImGui::Button((message.confirmText + "##modal_confirm").c_str()))
        chosen = 1;
    ProbeReport("##modal_confirm", message.confirmText.c_str());
    if (chosen != 0) {
        AnswerModalMessage(chosen == 1);
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void AnswerModalMessage(bool confirmed)
{
    ModalMessage& message = SharedModalMessage();
    const int32_t action = message.action;
    message = ModalMessage{};
    // The shell acts on the answer after the frame (it may end the loop).
    if (action == ModalActionQuit)
        PendingQuitAnswer() = confirmed ? ModalQuitConfirmed : ModalQuitCancelled;
}

void DrawUi()
{
    Trace("ApplyUiScale");
    ApplyUiScale(false);
    Trace("NoteShownNameGlyphs");
    NoteShownNameGlyphs();
    Trace("UpdateCheck");
    if (ShellHooks().updateCheck)
        ShellHooks().updateCheck();
    // The remote Program Change is applied by the event pump, which runs
    // while the window is hidden too.
    Trace("PollVstInstances");
    PollVstInstances();
    Trace("DrawMainMenuBar");
    DrawMainMenuBar();
    Trace("DrawEmptyHomes");
    DrawEmptyHomes();

    Trace("PublishAndRecordRoutes");
    const uint64_t routesHash =
        PublishAndRecordRoutes(GetRoutesDocument(), DrawUiClock()(), [](uint64_t hash) { PublishRoutes(hash); });
    RequestFrameForPendingUndo(GetRoutesUndoHistory().pendingSinceMs);

    // The windows take their places here.
    Trace("DrawRemoteControlWindow");
    DrawRemoteControlWindow();
    Trace("DrawRoutingWindow");
    DrawRoutingWindow(routesHash);

    // Each route's windows, in list order: configuration, modifier editor,
    // processor editors, port modifier editors.
    for (Route& route : GetRoutesDocument().routes) {
        if (GetRouteUiState(route.uniqueId).configurationVisible)
            DrawRouteConfigurationWindow(route);
        DrawRouteModifierEditor(route);
        DrawRouteProcessorEditors(route);
        DrawRoutePortModifierEditors(route);
    }

    Trace("DrawMidiPortsWindow");
    DrawMidiPortsWindow();
    Trace("DrawOnscreenKeyboardWindow");
    DrawOnscreenKeyboardWindow(routesHash);
    Trace("DrawGlobalScaleWindow");
    DrawGlobalScaleWindow();
    Trace("DrawVisualizerWindow");
    DrawVisualizerWindow();
    Trace("DrawLogWindow");
    DrawLogWindow();
    Trace("DrawSettingsWindow");
    DrawSettingsWindow();
    Trace("DrawVstPluginsWindow");
    DrawVstPluginsWindow();
    Trace("DrawVstInstanceEditors");
    DrawVstInstanceEditors();
    Trace("DrawHomeTabStrips");
    DrawHomeTabStrips();

    Trace("DrawStatusBar");
    DrawStatusBar();
    // The modal dialogs come after every window: a modal begun for the first
    // time makes the GUI library assert when a window appears later in the
    // same frame, as every window does on the first frame of a GUI context
    // (the start, with the About flag kept in editor.json, or the window shown
    // again from the tray with a dialog still open).
    Trace("DrawModalDialogs");
    DrawModalDialogs();
    Trace("DrawToasts");
    DrawToasts();
    Trace("EndTrFormatFrame");
    EndTrFormatFrame();
}
