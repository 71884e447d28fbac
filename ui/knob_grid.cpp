/*
 * Lays out editor panels with ImGui: knob grids placed from measured metrics, two-column property
 * tables, striped tables with a drawn header row, and knob-faced collapsible section headers.
 * ComputeKnobGrid takes a snapshot of the cursor, available width, scale, spacing and caption
 * widths and passes it to ComputeKnobGridFor. DrawKnobGridCaption, KnobGridCell and EndKnobGrid
 * then place text and the cursor at the positions that grid reports. BeginPropertyTable and
 * BeginStripedTable each push one style value that stays pushed only when the table opens.
 * SectionHeader keeps its open flag in the window's state storage, inside the id scope it pushes.
 */
#include "ui/knob_grid.h"

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

#include "core/localisation.h"
#include "ui/icons.h"
#include "ui/knob.h"
#include "ui/labels.h"
#include "ui/theme.h"
#include "ui/ui_probe.h"

// The grid's origin is the cursor at the time of the call, so call this with the cursor at the
// grid's top-left corner and draw nothing in between.
KnobGrid ComputeKnobGrid(int groupCount, int requestedColumns, const char* const* captions, int captionCount,
                         const int* knobCounts, int knobCountCount)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    KnobGridMetrics m;
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    m.originX = cursor.x;
    m.originY = cursor.y;
    m.availableWidth = ImGui::GetContentRegionAvail().x;
    m.scale = UiScaleFactor();
    m.spacingX = style.ItemSpacing.x;
    m.spacingY = style.ItemSpacing.y;
    m.lineHeight = ImGui::GetTextLineHeight();
    std::vector<float> widths;
    // Null captions give an empty width list, and a null entry measures as width 0, so the caption
    // count decides how many widths there are.
    for (int i = 0; captions && i < captionCount; ++i)
        widths.push_back(captions[i] ? ImGui::CalcTextSize(captions[i]).x : 0.0f);
    // A null count array gives an empty vector through the (nullptr, nullptr) range, and a
    // negative knobCountCount is clamped to 0, so the copy never reads backwards.
    std::vector<int> counts(knobCounts ? knobCounts : nullptr, knobCounts ? knobCounts + std::max(knobCountCount, 0) : nullptr);
    return ComputeKnobGridFor(m, groupCount, requestedColumns, widths, counts);
}

void DrawKnobGridCaption(const KnobGrid& grid, int group, const char* text)
{
    float left = 0, top = 0;
    KnobGridGroupPosition(grid, group, &left, &top);
    const float width = ImGui::CalcTextSize(text).x;
    // The caption is centred over its group: with a groupWidth of 200 and a text 60 wide it starts
    // at left + 70. A text wider than the group starts left of the group.
    ImGui::GetWindowDrawList()->AddText(ImVec2(left + (grid.groupWidth - width) / 2, top),
                                        ImGui::GetColorU32(ImGuiCol_Text), text);
}

void KnobGridCell(const KnobGrid& grid, int group, int knob, int knobCountOverride)
{
    float left = 0, top = 0;
    KnobGridCellPosition(grid, group, knob, knobCountOverride, &left, &top);
    // Only the cursor moves; the caller draws the knob next, so the cell position applies to that
    // one widget.
    ImGui::SetCursorScreenPos(ImVec2(left, top));
}

void EndKnobGrid(const KnobGrid& grid)
{
    // The cursor goes to the grid's x origin, lowered by the last row offset. back() needs
    // rowOffsets to hold at least one entry. Spacing then adds the style's gap before the next
    // widget.
    ImGui::SetCursorScreenPos(ImVec2(grid.originX, grid.originY + grid.rowOffsets.back()));
    ImGui::Spacing();
}

bool BeginPropertyTable(const char* id, ImGuiTableFlags flags)
{
    // The padding is pushed before BeginTable so the table picks it up. It is popped here when the
    // table fails to open, and the caller pops it after EndTable otherwise, which keeps the style
    // stack balanced.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8, 4));
    if (!ImGui::BeginTable(id, 2, flags)) {
        ImGui::PopStyleVar();
        return false;
    }
    // The label column is fixed in font units, so it scales with the font: a 16 px font gives 120
    // px.
    ImGui::TableSetupColumn("Title", ImGuiTableColumnFlags_WidthFixed, 7.5f * ImGui::GetFontSize());
    ImGui::TableSetupColumn("Property", ImGuiTableColumnFlags_WidthStretch);
    return true;
}

float PropertyLabel(const char* labelKey)
{
    // The text is aligned with the frame padding so the label lines up with framed widgets in the
    // same row. It is then translated and cut to the cell, and the drawn width is returned.
    ImGui::AlignTextToFramePadding();
    return TextTruncated(Tr(labelKey), nullptr, ImGui::GetContentRegionAvail().x);
}

void PropertyRowLabel(const char* labelKey)
{
    // This moves to the label cell, draws the label, then moves to the value cell, so the caller's
    // next widget lands in the property column.
    ImGui::TableNextColumn();
    PropertyLabel(labelKey);
    ImGui::TableNextColumn();
}

bool BeginStripedTable(const char* id, int columns, ImGuiTableFlags flags)
{
    // Light borders are made transparent and RowBg is forced on whatever flags are passed. On
    // failure the colour is popped here, and otherwise the caller pops it.
    ImGui::PushStyleColor(ImGuiCol_TableBorderLight, ImVec4(0, 0, 0, 0));
    if (!ImGui::BeginTable(id, columns, flags | ImGuiTableFlags_RowBg)) {
        ImGui::PopStyleColor();
        return false;
    }
    return true;
}

void DrawTableHeaderRow()
{
    const int columns = ImGui::TableGetColumnCount();
    if (columns <= 0)
        return;
    const ImGuiStyle& style = ImGui::GetStyle();
    // The header row is one frame height plus an extra FramePadding.y tall.
    const float h = ImGui::GetFrameHeight() + style.FramePadding.y;
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers, h);
    // Both row background colours are cleared so the striping does not paint the header row.
    ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, 0);
    ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, 0);
    const ImVec2 pad = style.CellPadding;
    struct Part { float x0, x1; };
    std::vector<Part> parts;
    float lineY = 0, lineLeft = 0, lineRight = 0;
    bool first = true;
    for (int c = 0; c < columns; ++c) {
        // A column is skipped when it is hidden, cannot be made current, or has no width left.
        // None of these count toward the underline.
        if (!(ImGui::TableGetColumnFlags(c) & ImGuiTableColumnFlags_IsVisible))
            continue;
        if (!ImGui::TableSetColumnIndex(c))
            continue;
        const float avail = ImGui::GetContentRegionAvail().x;
        if (avail <= 0)
            continue;
        const ImVec2 cursor = ImGui::GetCursorScreenPos();
        const char* name = ImGui::TableGetColumnName(c);
        if (name && *name) {
            const std::string shown = TruncateTextToWidth(name, avail);
            // The name is centred vertically in the cell, clamped to no upward shift. With h = 26,
            // a line height of 16 and pad.y = 4, the offset is (26 - 16 - 8) / 2 = 1 px.
            ImGui::SetCursorScreenPos(ImVec2(cursor.x, cursor.y + std::max(0.0f, (h - ImGui::GetTextLineHeight() - 2 * pad.y) / 2)));
            ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
            ImGui::TextUnformatted(shown.c_str());
            ImGui::PopStyleColor();
        }
        // lineLeft and lineY come from the first drawn column, and lineRight is overwritten by
        // each drawn column, so the underline spans from the first drawn column to the last.
        if (first) {
            lineY = cursor.y + h - pad.y - 1;
            lineLeft = cursor.x - pad.x;
            first = false;
        }
        lineRight = cursor.x + avail + pad.x;
        parts.push_back({cursor.x - pad.x, cursor.x + avail + pad.x});
    }
    const float length = lineRight - lineLeft;
    // No line is drawn when no column was drawn or when the span is empty.
    if (first || length <= 0)
        return;
    ImVec4 colour = PaletteColor(ThemeColor_Frame);
    colour.w *= 0.65f;
    ImVec4 clear = colour;
    clear.w = 0;
    const float fade = std::min(0.15f * length, 24.0f);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Each column's part, in up to three pieces: fading in, solid, fading out.
    for (const Part& p : parts) {
        const float x0 = std::max(p.x0, lineLeft);
        const float x1 = std::min(p.x1, lineRight);
        // The alpha is 0 at either end of the whole line and reaches 1 one fade length inward, so
        // the fades span the columns and are not reset for each column.
        auto alphaAt = [&](float x) {
            if (fade <= 0)
                return 1.0f;
            return std::clamp(std::min((x - lineLeft) / fade, (lineRight - x) / fade), 0.0f, 1.0f);
        };
        // The cut points split each column's part at the fade-in end and the fade-out start, both
        // clamped to the part. Pieces that come out empty are skipped, and each drawn piece is a
        // horizontal gradient between the alphas at its two ends.
        const float cuts[] = {x0, std::clamp(lineLeft + fade, x0, x1), std::clamp(lineRight - fade, x0, x1), x1};
        for (int i = 0; i < 3; ++i) {
            if (cuts[i + 1] <= cuts[i])
                continue;
            const ImU32 a = ImGui::GetColorU32(LerpColor(clear, colour, alphaAt(cuts[i])));
            const ImU32 b = ImGui::GetColorU32(LerpColor(clear, colour, alphaAt(cuts[i + 1])));
            dl->AddRectFilledMultiColor(ImVec2(cuts[i], lineY), ImVec2(cuts[i + 1], lineY + 1), a, b, b, a);
        }
    }
}

// Draws a full-width bar that opens and closes a section and returns whether it is open. A click
// flips the stored flag, a hover draws an accent outline, the knob face is drawn lit while open,
// and the title is clipped before the chevron.
bool SectionHeader(const char* id, const char* icon, const char* title, bool defaultOpen)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::PushID(id);
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID kExpanded = ImGui::GetID("##expanded");
    const float frameHeight = ImGui::GetFrameHeight();
    const ImVec2 min = ImGui::GetCursorScreenPos();
    // The width is kept at least 1 because ImGui's InvisibleButton asserts on a zero size.
    const ImVec2 size(std::max(ImGui::GetContentRegionAvail().x, 1.0f), frameHeight + style.FramePadding.y);
    const ImVec2 max(min.x + size.x, min.y + size.y);
    // defaultOpen applies only until the first SetBool, because the flag is written back every
    // frame.
    bool open = storage->GetBool(kExpanded, defaultOpen);
    ImGui::InvisibleButton("##header", size);
    const bool hovered = ImGui::IsItemHovered();
    // The flag flips on activation, which is the press, not the release.
    if (ImGui::IsItemActivated()) {
        open = !open;
    }
    storage->SetBool(kExpanded, open);
    const bool barHovered = ImGui::IsMouseHoveringRect(min, max, true) && ImGui::IsWindowHovered();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (barHovered)
        dl->AddRect(min, max, ImGui::GetColorU32(PaletteColor(ThemeColor_Accent, 0.45f)), 4.0f, 0, 1.25f);
    else
        dl->AddRect(min, max, ImGui::GetColorU32(PaletteColor(ThemeColor_Frame)), 4.0f, 0, 1.0f);
    const float midY = (min.y + max.y) / 2;
    const ImVec2 centre(min.x + style.FramePadding.x + frameHeight / 2, midY);
    DrawKnobFace(dl, centre, frameHeight / 2 - 2, hovered, open, open);
    const ImU32 textColour = ImGui::GetColorU32((hovered || open) ? ImGuiCol_Text : ImGuiCol_TextDisabled);
    ImFont* font = ImGui::GetFont();
    if (icon && *icon) {
        const float iconSize = 0.42f * frameHeight;
        DrawCenteredGlyph(dl, centre, font, icon, font->CalcTextSizeA(iconSize, FLT_MAX, 0.0f, icon), textColour,
                          iconSize);
    }
    const char* chevron = open ? IconChevronDown : IconChevronRight;
    const ImVec2 chevronSize = ImGui::CalcTextSize(chevron);
    const float titleX = min.x + style.FramePadding.x + frameHeight + style.ItemSpacing.x;
    const float chevronX = max.x - style.FramePadding.x - 2 - chevronSize.x;
    const float textY = midY - ImGui::GetTextLineHeight() / 2;
    if (title) {
        // The title is clipped to end where the chevron starts, so a long title never runs under
        // it.
        dl->PushClipRect(min, ImVec2(chevronX, max.y), true);
        dl->AddText(ImVec2(titleX, textY), textColour, title);
        dl->PopClipRect();
    }
    dl->AddText(ImVec2(chevronX, midY - chevronSize.y / 2), textColour, chevron);
    ImGui::PopID();
    ProbeReport(id, title ? title : "");
    return open;
}
