// The main window driver, first form: a full-viewport host window, the update
// link and the shared modal message. The UI foundation fills it with the menu,
// the windows and the status bar.
#include "ui/main_window.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/app_info.h"
#include "core/localisation.h"
#include "core/platform/platform.h"
#include "core/update_status.h"
#include "engine/publication.h"
#include "model/routes_document.h"
#include "model/undo.h"
#include "ui/modal_message.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "ui/update_link.h"

void DrawModalMessage()
{
    ModalMessage& message = SharedModalMessage();
    if (!message.isOpen)
        return;
    // The last "###" fixes the popup's id whatever the title says.
    std::string title = message.titleText + "###modal_message";
    if (!ImGui::IsPopupOpen("###modal_message"))
        ImGui::OpenPopup("###modal_message");
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(title.c_str(), nullptr, ImGuiWindowFlags_AlwaysAutoResize))
        return;
    ImGui::TextUnformatted(message.messageText.c_str());
    ImGui::Spacing();
    int32_t action = message.action;
    int chosen = 0; // 1 confirm, 2 cancel
    if (ImGui::Button((message.confirmText + "##modal_confirm").c_str()))
        chosen = 1;
    if (action != ModalActionNone) {
        ImGui::SameLine();
        if (ImGui::Button((std::string(Tr("common.cancel")) + "##modal_cancel").c_str()))
            chosen = 2;
    }
    if (chosen != 0) {
        message = ModalMessage{};
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
    if (action == ModalActionQuit && chosen != 0)
        PendingQuitAnswer() = chosen == 1 ? ModalQuitConfirmed : ModalQuitCancelled;
}

void DrawUi()
{
    ApplyUiScale(false);

    // The engine follows the document by its hash; undo records a change
    // once it has lasted.
    RoutesDocument& document = GetRoutesDocument();
    const uint64_t documentHash = HashRoutesDocument(document);
    if (documentHash != document.publishedHash)
        PublishRoutes(documentHash);
    RecordRoutesUndoStep(documentHash);

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(viewport->WorkSize);
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                             ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;
    if (ImGui::Begin("###main_host", nullptr, flags)) {
        std::string title = GetWindowTitle();
        ImGui::TextUnformatted(title.c_str());
        if (UpdateCheckState == UpdateCheckUpdateAvailable)
            UpdateAvailableLink("##update_available", TrFormat("update.available", UpdateLatestVersion).c_str());
    }
    ImGui::End();

    DrawModalMessage();
    DrawToasts();
    EndTrFormatFrame();
}
