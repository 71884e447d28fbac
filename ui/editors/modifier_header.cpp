/*
 * Draws the header row of one block in a modifier list and the three popups that add, insert or
 * retype modifiers, editing the caller's list in place. The header reaches the list through the
 * pointers in its context. The number and active knobs touch the modifier at *position, the move
 * buttons swap it with a neighbour, and the caller then reads whatever sits at that position. The
 * open flag lives in ImGui's window state storage under an id hashed inside the caller's scopes
 * plus "modifier_header", which is how IsModifierHeaderOpen and SetModifierHeaderOpen reach the
 * same flag. The type popups share the rows from BuildModifierTypeItems, whose ids carry the
 * ModifierType value back to the chosen callback.
 */
#include "ui/editors/modifier_header.h"

#include <algorithm>
#include <cfloat>
#include <string>

#include "core/localisation.h"
#include "engine/scales.h"
#include "model/modifier_list_edit.h"
#include "ui/filtered_popup.h"
#include "ui/icons.h"
#include "ui/imgui_compat.h"
#include "ui/knob.h"
#include "ui/rules/type_labels.h"
#include "ui/theme.h"
#include "ui/type_icons.h"
#include "ui/ui_probe.h"

namespace {

// GetID hashes the string with the current id stack, so the key differs per caller scope; every
// user pushes "modifier_header" first so all three functions land on the same storage key.
ImGuiID ExpandedId()
{
    return ImGui::GetID("##expanded");
}

} // namespace

std::vector<FilteredPopupItem> BuildModifierTypeItems()
{
    std::vector<FilteredPopupItem> items;
    items.reserve(ModifierTypeTable.size());
    for (const ModifierTypeRow& row : ModifierTypeTable) {
        FilteredPopupItem item;
        item.label = Tr(row.labelKey);
        // The enum value travels as the row id and each popup callback casts it back to
        // ModifierType, so the value must survive the round trip through uint64_t.
        item.id = static_cast<uint64_t>(row.type);
        item.prefix = ModifierTypeIcon(row.type);
        items.push_back(std::move(item));
    }
    return items;
}

bool IsModifierHeaderOpen()
{
    ImGui::PushID("modifier_header");
    // An id never written yet reads as open, the same default DrawModifierHeader uses.
    const bool open = ImGui::GetStateStorage()->GetBool(ExpandedId(), true);
    ImGui::PopID();
    return open;
}

void SetModifierHeaderOpen(bool open)
{
    ImGui::PushID("modifier_header");
    ImGui::GetStateStorage()->SetBool(ExpandedId(), open);
    ImGui::PopID();
}

bool DrawModifierHeader(const char* iconGlyph, std::string_view label, const ModifierHeaderContext& context,
                        float reservedWidth)
{
    std::vector<Modifier>& list = *context.modifiers;
    size_t& position = *context.position;
    ImGui::PushID("modifier_header");
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float W = ImGui::GetContentRegionAvail().x;
    const float e = ImGui::GetFrameHeight();
    // Row height is the frame height plus the vertical frame padding, e.g. e = 20 and padding 3
    // give h = 23; max keeps it at least e.
    const float h = std::max(e, e + style.FramePadding.y);
    const ImVec2 rowMax(p.x + W, p.y + h);
    // Hover over the whole row, buttons included, only picks the outline colour; toggling uses the
    // invisible button's own hover and press.
    const bool rowHovered = ImGui::IsMouseHoveringRect(p, rowMax, true);

    // Centres the button strip vertically: with the numbers above it starts (23 - 20) / 2 = 1.5
    // below the row top.
    ImGui::SetCursorScreenPos(ImVec2(p.x + style.FramePadding.x, p.y + (h - e) / 2));
    {
        const Modifier& m = list[position];
        const std::string number = std::to_string(m.number);
        CompactKnobButton("##modifier_number", number.c_str(), false);
        ItemTooltip(TrFormat("modifier.number", m.number, std::string(Tr(context.typeLabelKey))).c_str());
    }
    ImGui::SameLine();
    ToggleKnob("##active", &list[position].active, true);
    ItemTooltip(Tr("modifier.enable"));
    ImGui::SameLine();

    // The first modifier (running index 1) cannot move up, and the one whose running index equals
    // the list size, e.g. 4 of 4, cannot move down.
    ImGui::BeginDisabled(context.runningIndex <= 1);
    const bool up = CompactKnobButton("##modifier_move_up", IconMoveUp, false);
    ImGui::EndDisabled();
    ItemTooltip(Tr("modifier.move_up"));
    ImGui::SameLine();
    ImGui::BeginDisabled(static_cast<size_t>(context.runningIndex) >= list.size());
    const bool down = CompactKnobButton("##modifier_move_down", IconMoveDown, false);
    ImGui::EndDisabled();
    ItemTooltip(Tr("modifier.move_down"));
    ImGui::SameLine();
    // The caller goes on with whatever now sits at its position.
    if (up)
        MoveModifierUp(list, position);
    else if (down)
        MoveModifierDown(list, position);

    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID expandedId = ExpandedId();
    // Read after any move; the key depends only on the id scopes the caller pushed, not on the
    // list position.
    bool open = storage->GetBool(expandedId, true);

    float x0 = ImGui::GetCursorScreenPos().x;
    // Keeps the clickable area right of the reserved room even when the buttons drew narrower,
    // e.g. padding 4 and reserved 100 put x0 at least 104 past the row's left edge.
    if (reservedWidth > 0)
        x0 = std::max(x0, p.x + style.FramePadding.x + reservedWidth);
    ImGui::SetCursorScreenPos(ImVec2(x0, p.y));
    // InvisibleButton does not accept a zero size, so a row squeezed to nothing still gets one
    // pixel.
    const float clickWidth = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    ImGui::InvisibleButton("##header", ImVec2(clickWidth, h));
    const bool hovered = ImGui::IsItemHovered();
    // Toggles on press and writes the flag back at once, so IsModifierHeaderOpen sees the new
    // value in the same frame.
    if (ImGui::IsItemActivated()) {
        open = !open;
        storage->SetBool(expandedId, open);
    }
    ProbeReport("##header", std::string(label).c_str());

    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (rowHovered)
        dl->AddRect(p, rowMax, ImGui::GetColorU32(PaletteColor(ThemeColor_Accent, 0.45f)), 4.0f, 0, 1.25f);
    else
        dl->AddRect(p, rowMax, ImGui::GetColorU32(PaletteColor(ThemeColor_Frame)), 4.0f, 0, 1.0f);
    const ImU32 textColour = ImGui::GetColorU32((hovered || open) ? ImGuiCol_Text : ImGuiCol_TextDisabled);
    // The knob face sits at the start of the clickable area with radius e / 2 - 2, two pixels
    // inside the frame height.
    const ImVec2 faceCentre(x0 + style.FramePadding.x + e / 2, p.y + h / 2);
    DrawKnobFace(dl, faceCentre, e / 2 - 2, hovered, open, open);
    ImFont* font = ImGui::GetFont();
    if (iconGlyph && *iconGlyph) {
        const float size = 0.42f * e;
        DrawCenteredGlyph(dl, faceCentre, font, iconGlyph, font->CalcTextSizeA(size, FLT_MAX, 0.0f, iconGlyph),
                          textColour, size);
    }
    const float textY = p.y + (h - ImGui::GetTextLineHeight()) / 2;
    const std::string labelText(label);
    // The label starts one frame height plus item spacing past the face's left edge, just right of
    // the knob.
    dl->AddText(ImVec2(x0 + style.FramePadding.x + e + style.ItemSpacing.x, textY), textColour, labelText.c_str());
    const char* chevron = open ? IconChevronDown : IconChevronRight;
    const float chevronWidth = ImGui::CalcTextSize(chevron).x;
    // The chevron is right-aligned two pixels inside the padding at the clickable area's right
    // end.
    dl->AddText(ImVec2(x0 + clickWidth - style.FramePadding.x - 2 - chevronWidth, textY), textColour, chevron);

    ImGui::PopID();
    // Returns the possibly just-toggled state; any move has already been applied to the list.
    return open;
}

void DrawAddModifierPopup(const char* labelKey, std::span<const FilteredPopupItem> items, const char* emptyKey,
                          std::vector<Modifier>& modifiers, const char* caption)
{
    // One filter text per function, kept across frames and shared by every add button drawn
    // through it.
    static char filter[kFilterBufferSize] = "";
    FilteredPopupHeader header;
    header.kind = FilteredPopupHeader::KnobButtonHeader;
    header.glyph = IconAdd;
    header.caption = caption ? caption : Tr(labelKey);
    // The tooltip text is held in a local string that stays alive through the FilteredPopup call.
    const std::string tooltip = Tr(labelKey);
    header.tooltip = tooltip;
    FilteredPopup("add_modifier_type", labelKey, header, items, filter, emptyKey, {},
                  [&](const FilteredPopupItem& item) {
                      AppendNewModifier(modifiers, static_cast<ModifierType>(item.id));
                  });
}

void DrawAddModifierAfterPopup(const char* labelKey, std::span<const FilteredPopupItem> items, const char* emptyKey,
                               std::vector<Modifier>& modifiers, size_t& position, const char* description,
                               const char* tooltip)
{
    static char filter[kFilterBufferSize] = "";
    std::string tip;
    // A given tooltip wins; otherwise a description goes above the translated label on its own
    // line, else the label stands alone.
    if (tooltip) {
        tip = tooltip;
    } else if (description) {
        tip = description;
        tip += "\n";
        tip += Tr(labelKey);
    } else {
        tip = Tr(labelKey);
    }
    FilteredPopupHeader header;
    header.kind = FilteredPopupHeader::CompactKnobButtonHeader;
    header.glyph = IconAdd;
    header.caption = "";
    header.tooltip = tip;
    FilteredPopup("modifier_add_after", labelKey, header, items, filter, emptyKey, {},
                  [&](const FilteredPopupItem& item) {
                      // Inserting after the position leaves the position's modifier where it is.
                      InsertNewModifierAfter(modifiers, position, static_cast<ModifierType>(item.id));
                  });
}

void DrawModifierTypePopup(const char* labelKey, std::span<const FilteredPopupItem> items, const char* emptyKey,
                           Modifier& modifier, std::string_view currentLabel, const char* tooltip)
{
    // A filter of its own, separate from the two add popups' filters.
    static char filter[kFilterBufferSize] = "";
    const std::string tip = tooltip ? tooltip : Tr(labelKey);
    FilteredPopupHeader header;
    header.kind = FilteredPopupHeader::CompactKnobButtonHeader;
    header.glyph = IconSliders;
    header.caption = "";
    header.tooltip = tip;
    FilteredPopup("modifier_type", labelKey, header, items, filter, emptyKey, currentLabel,
                  [&](const FilteredPopupItem& item) {
                      SetModifierType(modifier, static_cast<ModifierType>(item.id));
                  });
}
