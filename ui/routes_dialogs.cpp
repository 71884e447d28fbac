// The main window driver's routes dialogs: Save Routes, Open and Open Recent,
// each a modal opened while its flag is set.
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <string>

#include "core/localisation.h"
#include "model/preset_library.h"
#include "ui/editors/routes_presets.h"
#include "ui/icons.h"
#include "ui/labels.h"
#include "ui/main_window.h"
#include "ui/main_window_state.h"
#include "ui/ui_probe.h"
#include "ui/window_sizes.h"

namespace {

// A modal list dialog over `open`: Cancel or its close button clears the flag.
void DrawListDialog(const char* titleKey, const char* id, bool& open, void (*drawList)())
{
    const std::string title = MakePopupTitle(titleKey, id);
    if (!open && !ImGui::IsPopupOpen(title.c_str()))
        return;
    if (!BeginCenteredModal(title.c_str(), &open))
        return;
    drawList();
    if (RightAlignedCancelButton())
        open = false;
    // A load in the list clears the flag too.
    if (!open)
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

} // namespace

bool RightAlignedCancelButton()
{
    const char* text = Tr("common.cancel");
    const float width = ImGui::CalcTextSize(text).x + 2.0f * ImGui::GetStyle().FramePadding.x;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(ImGui::GetContentRegionAvail().x - width, 0.0f));
    const bool clicked = ImGui::Button((std::string(text) + "##cancel").c_str());
    ProbeReport("##cancel", text);
    return clicked;
}

void DrawSaveRoutesDialogStep()
{
    const std::string title = MakePopupTitle("menu.save_routes", "save_routes_dialog");
    if (MainWindow().saveRoutesDialogRequested && !ImGui::IsPopupOpen(title.c_str()))
        ImGui::OpenPopup(title.c_str());
    DrawSaveRoutesDialog(title.c_str(), "common.save_tooltip");
}

void DrawLoadRoutesDialog()
{
    MainWindowState& window = MainWindow();
    if (window.loadRoutesDialogOpen && GetPresetLibrary().routesPresetsNeedRefresh)
        RefreshRoutesPresets(PresetIconGlyphs);
    DrawListDialog("menu.load_routes", "load_routes_dialog", window.loadRoutesDialogOpen, DrawLoadRoutesPresetList);
}

void DrawPreviousRoutesDialog()
{
    MainWindowState& window = MainWindow();
    // Nothing to offer: the dialog does not open (or closes once the last
    // row is pruned).
    if (window.previousRoutesDialogOpen && window.previousRoutesRows.empty())
        window.previousRoutesDialogOpen = false;
    DrawListDialog("menu.previous_routes", "previous_routes_dialog", window.previousRoutesDialogOpen,
                   DrawPreviousRoutesPresetList);
}
