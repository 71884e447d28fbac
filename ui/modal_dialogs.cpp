#include "ui/modal_dialogs.h"

#include <imgui.h>

#include <array>

#include "model/editor_state.h"
#include "ui/editors/calibration_assistant.h"
#include "ui/imgui_compat.h"
#include "ui/main_window.h"
#include "ui/main_window_state.h"
#include "ui/modal_message.h"
#include "ui/tools/welcome_window.h"

namespace {

struct DialogEntry {
    bool (*requested)();
    void (*dismiss)();
    void (*draw)(); // opens its popup at the top level and draws it
};

// In the order of ModalDialog: most urgent first.
const std::array<DialogEntry, kModalDialogCount> kDialogs = {{
    {[] { return SharedModalMessage().isOpen; }, [] { AnswerModalMessage(false); }, DrawModalMessage},
    {[] { return CalibrationAssistant().active; }, [] { CalibrationAssistant().active = false; },
     DrawCalibrationDialog},
    {[] { return MainWindow().saveRoutesDialogRequested; }, [] { MainWindow().saveRoutesDialogRequested = false; },
     DrawSaveRoutesDialogStep},
    {[] { return MainWindow().loadRoutesDialogOpen; }, [] { MainWindow().loadRoutesDialogOpen = false; },
     DrawLoadRoutesDialog},
    {[] { return MainWindow().previousRoutesDialogOpen; }, [] { MainWindow().previousRoutesDialogOpen = false; },
     DrawPreviousRoutesDialog},
    {[] { return WelcomeRequested(); }, [] { WelcomeRequested() = false; }, DrawWelcomeWindow},
    {[] { return GetEditorState().aboutVisible; }, [] { GetEditorState().aboutVisible = false; }, DrawAboutDialog},
}};

const DialogEntry& Entry(ModalDialog dialog)
{
    return kDialogs[static_cast<size_t>(dialog)];
}

// What the driver saw last frame, for the GUI context it was drawn in (a
// window hidden to the tray comes back in a new one).
struct ShownDialog {
    const ImGuiContext* context = nullptr;
    std::optional<ModalDialog> dialog;
    bool popupAbove = false; // a popup of the dialog (a picker) was open over it
};

ShownDialog& LastShown()
{
    static ShownDialog shown;
    return shown;
}

} // namespace

bool ModalDialogRequested(ModalDialog dialog)
{
    return Entry(dialog).requested();
}

std::optional<ModalDialog> MostUrgentModalDialog()
{
    for (size_t i = 0; i < kModalDialogCount; ++i)
        if (kDialogs[i].requested())
            return static_cast<ModalDialog>(i);
    return std::nullopt;
}

void DismissModalDialog(ModalDialog dialog)
{
    Entry(dialog).dismiss();
}

void DrawModalDialogs()
{
    ShownDialog& last = LastShown();
    if (last.context != ImGui::GetCurrentContext())
        last = ShownDialog{ImGui::GetCurrentContext(), std::nullopt, false};
    std::optional<ModalDialog> dialog = MostUrgentModalDialog();
    // Escape belongs to an active text field (it cancels the edit) and to a
    // picker open over the dialog (the GUI library closes it first).
    if (dialog && dialog == last.dialog && !last.popupAbove && !ImGui::IsAnyItemActive() &&
        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
        DismissModalDialog(*dialog);
        dialog = MostUrgentModalDialog();
    }
    // The one dialog drawn opens its popup at the top level, which closes
    // the one open there before; a dialog no longer drawn is closed by the
    // GUI library on the next frame.
    last.dialog = dialog;
    if (dialog)
        Entry(*dialog).draw();
    last.popupAbove = OpenPopupCount() > 1;
}
