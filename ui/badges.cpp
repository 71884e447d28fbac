/*
 * Draws small framed pieces of text straight onto the current window's draw list, scaling each
 * length with the font size; n/16*f is n px at a 16 px font. DrawBadge paints a tinted rounded box
 * with label and value, then reserves its space with Dummy. Callout sizes a bordered child window
 * from the wrapped message height and lays out icon and text in a table. WindowHelpIcon places a
 * glyph left of the title-bar buttons. Each reports to the probe under a prefixed id.
 */
#include "ui/badges.h"

#include <algorithm>
#include <string>

#include "core/localisation.h"
#include "ui/icons.h"
#include "ui/imgui_compat.h"
#include "ui/text_wrap.h"
#include "ui/theme.h"
#include "ui/ui_probe.h"

namespace {

// Replaces alpha rather than scaling it, so tints ignore the input colour's own alpha.
ImVec4 Alpha(ImVec4 c, float alpha)
{
    c.w = alpha;
    return c;
}

} // namespace

// Label width, value width, the inner spacing between them and 5/16 f padding on each side. With
// 40 and 20 px texts, 4 px spacing and a 16 px font: 40+20+4+10 = 74.
float CalcBadgeWidth(const char* label, const char* value)
{
    const float f = ImGui::GetFontSize();
    return ImGui::CalcTextSize(label).x + ImGui::CalcTextSize(value).x + ImGui::GetStyle().ItemInnerSpacing.x +
           10.0f / 16.0f * f;
}

void DrawBadge(const char* label, const char* value, const ImVec4& color, const char* tooltipKey)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    const float f = ImGui::GetFontSize();
    const float px = 5.0f / 16.0f * f;
    const float py = 3.0f / 16.0f * f;
    const float labelWidth = ImGui::CalcTextSize(label).x;
    const float h = ImGui::GetTextLineHeight() + 2.0f * py;
    const float w = CalcBadgeWidth(label, value);
    const float frameHeight = ImGui::GetFrameHeight();
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    // Centred vertically in a frame-high line so badges line up with buttons beside them. A frame
    // height of 26 and a badge height of 22 give a top of cursor.y + 2.
    const float top = cursor.y + (frameHeight - h) / 2.0f;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 min(cursor.x, top);
    const ImVec2 max(cursor.x + w, top + h);
    // Fill at 14% and border at 48% of the colour, with corners rounded by a quarter of the
    // height.
    draw->AddRectFilled(min, max, ImGui::GetColorU32(Alpha(color, 0.14f)), h / 4.0f);
    draw->AddRect(min, max, ImGui::GetColorU32(Alpha(color, 0.48f)), h / 4.0f, 0, 1.0f);
    const ImU32 text = ImGui::GetColorU32(color);
    // The label sits at the left padding and the value after the label plus the inner spacing,
    // matching CalcBadgeWidth.
    draw->AddText(ImVec2(cursor.x + px, top + py), text, label);
    draw->AddText(ImVec2(cursor.x + px + labelWidth + style.ItemInnerSpacing.x, top + py), text, value);
    // Draw-list calls take no layout space. Dummy reserves the badge width and a full frame height
    // and becomes the last item.
    ImGui::Dummy(ImVec2(w, frameHeight));
    // The id comes from the label only, so two badges with the same label share one probe id.
    ProbeReport((std::string("##badge:") + label).c_str(), value);
    if (tooltipKey && *tooltipKey)
        ItemTooltip(Tr(tooltipKey));
}

void Callout(const char* messageKey, bool warning, float maxWidth16)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    const float f = ImGui::GetFontSize();
    const ImVec4 color = PaletteColor(warning ? ThemeColor_Warning : ThemeColor_Info);
    const char* icon = warning ? IconWarning : IconInfo;
    const char* message = Tr(messageKey);

    // A limit of 0 or less means the child takes the available width (size 0 below).
    const bool limited = maxWidth16 > 0.0f;
    float width = ImGui::GetContentRegionAvail().x;
    // maxWidth16 of 320 caps the width at 320 px with a 16 px font and at 400 px with a 20 px
    // font.
    if (limited)
        width = std::min(width, maxWidth16 * f / 16.0f);
    const float iconWidth = ImGui::CalcTextSize(icon).x;
    const float gap = 12.0f / 16.0f * f;
    // The space beside the text: two 10/16 f window paddings, two borders, the icon and the gap.
    const float chrome = 2.0f * 10.0f / 16.0f * f + 2.0f * style.ChildBorderSize + iconWidth + gap;
    // At least 1 px, so a very narrow region still gives a positive wrap width.
    const float wrap = std::max(width - chrome, 1.0f);
    const float messageHeight = ImGui::CalcTextSize(WrapTextForFont(ImGui::GetFont(), f, message, wrap).c_str()).y;
    // Borders, 4/16 f window padding above and below, frame padding, and the taller of the wrapped
    // message and one line, so a short message still fits the icon.
    const float height = 2.0f * style.ChildBorderSize + 2.0f * 4.0f / 16.0f * f + 2.0f * style.FramePadding.y +
                         std::max(messageHeight, ImGui::GetTextLineHeight());

    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10.0f / 16.0f * f, 4.0f / 16.0f * f));
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 6.0f / 16.0f * f);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, Alpha(color, 0.10f));
    ImGui::PushStyleColor(ImGuiCol_Border, Alpha(color, 0.32f));
    // Each callout keeps its own child window, also several in one window.
    ImGui::PushID(messageKey);
    // The height is computed ahead so the box fits the text without scrolling. EndChild runs
    // whatever BeginChild returns, as Dear ImGui requires.
    if (ImGui::BeginChild("##Callout", ImVec2(limited ? width : 0.0f, height), true,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
        // Zero cell padding keeps the fixed columns exactly as wide as the icon and the gap
        // counted in chrome.
        ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(0.0f, 0.0f));
        if (ImGui::BeginTable("##CalloutLayout", 3, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoPadOuterX)) {
            ImGui::TableSetupColumn("##Icon", ImGuiTableColumnFlags_WidthFixed, iconWidth);
            ImGui::TableSetupColumn("##Gap", ImGuiTableColumnFlags_WidthFixed, gap);
            ImGui::TableSetupColumn("##Text", ImGuiTableColumnFlags_WidthStretch);
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            ImGui::AlignTextToFramePadding();
            ImGui::PushStyleColor(ImGuiCol_Text, color);
            ImGui::TextUnformatted(icon);
            ImGui::PopStyleColor();
            // Column 1 stays empty and only holds the gap.
            ImGui::TableSetColumnIndex(2);
            ImGui::AlignTextToFramePadding();
            WrappedText(message);
            ImGui::EndTable();
        }
        ImGui::PopStyleVar();
    }
    ImGui::EndChild();
    // Reported after EndChild, so the last item is the whole child box.
    ProbeReport((std::string("##callout:") + messageKey).c_str(), message);
    // Pops run in reverse order of the pushes: the ID, then the two colours, then the two style
    // vars.
    ImGui::PopID();
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(2);
}

void WindowHelpIcon(const char* helpKey)
{
    ImVec2 barMin;
    ImVec2 barMax;
    // Nothing is drawn in a window without a title bar.
    if (!CurrentWindowTitleBar(barMin, barMax))
        return;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float f = ImGui::GetFontSize();
    // Counts the title-bar buttons on the right: close, plus collapse when it sits on the right.
    int buttons = CurrentWindowHasCloseButton() ? 1 : 0;
    if (CurrentWindowCanCollapse() && style.WindowMenuButtonPosition == ImGuiDir_Right)
        ++buttons;
    // Right edge minus frame padding, f plus inner spacing per button, and the icon's own width f.
    // With barMax.x 800, padding 4, spacing 4, f 16 and one close button: 800-(4+20)-16 = 760.
    const ImVec2 pos(barMax.x - (style.FramePadding.x + float(buttons) * (f + style.ItemInnerSpacing.x)) - f,
                     ImGui::GetWindowPos().y + style.FramePadding.y);
    // A long title ends in an ellipsis before the help icon.
    CutCurrentWindowTitle(pos.x);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // Clipped to the title bar itself, since the window's clip rectangle after Begin covers only
    // the content.
    draw->PushClipRect(barMin, barMax, false);
    draw->AddText(pos, ImGui::GetColorU32(ImGuiCol_Text), IconHelp);
    draw->PopClipRect();
    const ImVec2 end(pos.x + f, pos.y + f);
    // The glyph is not an item, so hovering is tested by hand on its rectangle. The flag keeps the
    // tooltip working while another item is held.
    const bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
                         ImGui::IsMouseHoveringRect(pos, end, false);
    const char* help = Tr(helpKey);
    if (hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::BeginTooltip();
        WrappedText(help, 20.0f * f);
        ImGui::EndTooltip();
    }
    // Reports the icon's rectangle, with the tooltip text passed only while hovered.
    ProbeReportRect("##help", help, pos, end, hovered ? help : nullptr);
}
