/*
 * Draws an icon and text as a clickable link. An invisible button reserves the area, the text is
 * drawn over it, the cursor turns to a hand on hover, and a click opens the home page.
 */
#include "ui/update_link.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "core/platform/platform.h"
#include "ui/icons.h"

void UpdateAvailableLink(const char* id, const char* text)
{
    // U+F35B, the icon font's "arrow up from bracket" glyph.
    std::string label = std::string(IconUpdate) + "  " + (text ? text : "");
    ImVec2 textSize = ImGui::CalcTextSize(label.c_str());
    float height = std::max(textSize.y, ImGui::GetFrameHeight());
    ImVec2 start = ImGui::GetCursorScreenPos();
    // The library rejects a zero-sized invisible button, which empty text would produce.
    bool clicked = ImGui::InvisibleButton(id, ImVec2(std::max(textSize.x, 1.0f), height));
    // Centres the text vertically: height 20 with text 14 puts it 3 px down.
    ImVec2 at(start.x, start.y + (height - textSize.y) * 0.5f);
    ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), label.c_str());
    if (ImGui::IsItemHovered())
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (clicked)
        Tarnwick::Platform::OpenUrl(TARNWICK_HOME_PAGE);
}
