/*
 * Scales sizes given for a 16 px font by the font in use, and opens modals of one fixed width
 * centred in the main viewport.
 */
#include "ui/window_sizes.h"

#include <algorithm>
#include <cfloat>

ImVec2 ScaledToFont(float width, float height)
{
    // A 20 px font gives a scale of 1.25, so 460 becomes 575.
    const float scale = ImGui::GetFontSize() / 16.0f;
    return ImVec2(width * scale, height * scale);
}

void SetNextWindowFirstUseSize(float width, float height)
{
    ImGui::SetNextWindowSize(ScaledToFont(width, height), ImGuiCond_FirstUseEver);
}

bool BeginCenteredModal(const char* title, bool* open)
{
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // The width is capped at the viewport width less four window paddings: a viewport 400 wide
    // with padding 8 gives 368.
    const float width =
        std::min(ScaledToFont(460.0f, 0.0f).x, viewport->Size.x - 4.0f * ImGui::GetStyle().WindowPadding.x);
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(width, 0.0f), ImGuiCond_Appearing);
    // The minimum and maximum widths are equal, so only the height can change.
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0.0f), ImVec2(width, FLT_MAX));
    if (!ImGui::IsPopupOpen(title))
        ImGui::OpenPopup(title);
    return ImGui::BeginPopupModal(title, open, ImGuiWindowFlags_AlwaysAutoResize);
}
