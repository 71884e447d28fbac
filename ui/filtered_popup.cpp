/*
 * A searchable popup picker: a header, either a knob-style button or a full-width picker row,
 * opens "##filtered_popup". The popup body holds a filter field, a scrolling child of the rows
 * FilterPopupRows keeps, grouped under separator titles, an empty-state row and an optional
 * footer. FilteredPopup pushes the caller's id scope so the fixed button and popup ids of
 * different pickers stay apart, then draws the header and the body in that order. A click on a row
 * runs the caller's choose callback and closes the popup. The filter buffer belongs to the caller
 * and is cleared whenever the popup opens.
 */
#include "ui/filtered_popup.h"

#include <algorithm>
#include <cfloat>
#include <string>

#include "core/localisation.h"
#include "ui/icons.h"
#include "ui/imgui_compat.h"
#include "ui/knob.h"
#include "ui/labels.h"
#include "ui/text_wrap.h"
#include "ui/theme.h"
#include "ui/ui_probe.h"

namespace {

// A snapshot of the current font and style sizes that FilteredListHeight turns into the list's
// height.
FilteredListMetrics ListMetrics()
{
    const ImGuiStyle& style = ImGui::GetStyle();
    FilteredListMetrics m;
    m.fontSize = ImGui::GetFontSize();
    m.lineHeight = ImGui::GetTextLineHeight();
    m.lineHeightWithSpacing = ImGui::GetTextLineHeightWithSpacing();
    m.framePaddingY = style.FramePadding.y;
    m.spacingY = style.ItemSpacing.y;
    return m;
}

// The widest prefix among items that have one; 0 when none has, which removes the prefix column
// entirely.
float PrefixColumnWidth(std::span<const FilteredPopupItem> items)
{
    float width = 0;
    for (const FilteredPopupItem& item : items)
        if (!item.prefix.empty())
            width = std::max(width, ImGui::CalcTextSize(item.prefix.c_str()).x);
    return width;
}

void OpenFilteredPopup(char* filter, const FilteredPopupHeader& header)
{
    // Each opening starts unfiltered; onOpen runs before the popup is requested.
    filter[0] = '\0';
    if (header.onOpen)
        header.onOpen();
    // Resolved inside the caller's PushID scope, which is how several pickers in one window keep
    // separate popups.
    ImGui::OpenPopup("##filtered_popup");
}

void KnobButtonHeader(const FilteredPopupHeader& h, const char* labelKey, std::string_view current, char* filter)
{
    // Caption priority: none when captionless, then an explicit caption, then the current choice
    // cut to 6 font sizes, then the none text if it translates to something non-empty, else the
    // label.
    std::string caption;
    if (h.captionless)
        caption.clear();
    else if (h.caption)
        caption = h.caption;
    else if (!current.empty())
        caption = TruncateTextToWidth(current, 6 * ImGui::GetFontSize());
    else if (h.noneKey && *Tr(h.noneKey))
        caption = Tr(h.noneKey);
    else
        caption = Tr(labelKey);
    const char* glyph = h.glyph ? h.glyph : IconRouting;
    bool clicked = false;
    // A caption in the instance's colour, hovered or not.
    if (h.textColor) {
        // Both text colours are pushed so the caption keeps the instance colour whether or not it
        // is drawn as disabled; both are popped together below.
        ImGui::PushStyleColor(ImGuiCol_Text, *h.textColor);
        ImGui::PushStyleColor(ImGuiCol_TextDisabled, *h.textColor);
    }
    switch (h.kind) {
    case FilteredPopupHeader::CompactKnobButtonHeader:
        // Compact buttons are one frame height tall so they fit a property-table row.
        clicked = KnobButtonWithCaption("##filtered_popup_button", caption, glyph, ImGui::GetFrameHeight(),
                                        h.captionWidth, false, nullptr);
        break;
    case FilteredPopupHeader::SizedKnobButtonHeader:
        clicked = KnobButtonWithCaption("##filtered_popup_button", caption, glyph, GetKnobSize(h.sizeClass),
                                        h.captionWidth, false, nullptr);
        break;
    default:
        // The default kind is a medium knob whose caption is at least 48 scaled pixels wide, and
        // it is the only kind given glyphColor.
        clicked = KnobButtonWithCaption("##filtered_popup_button", caption, glyph, GetKnobSize(KnobSize_Medium),
                                        std::max(ImGui::CalcTextSize(caption.c_str()).x, 48.0f * UiScaleFactor()),
                                        false, h.glyphColor);
        break;
    }
    if (h.textColor)
        ImGui::PopStyleColor(2);
    // An explicit tooltip wins; otherwise the current choice (left out when captionless) goes on a
    // line above the translated label.
    std::string tooltip;
    if (!h.tooltip.empty()) {
        tooltip.assign(h.tooltip);
    } else {
        if (!current.empty() && !h.captionless) {
            tooltip.assign(current);
            tooltip += "\n";
        }
        tooltip += Tr(labelKey);
    }
    ItemTooltip(tooltip.c_str());
    // Opened after the tooltip; the popup body is drawn later in the same frame by FilteredPopup.
    if (clicked)
        OpenFilteredPopup(filter, h);
}

void PickerRowHeader(const FilteredPopupHeader& h, const char* labelKey, std::string_view current, char* filter)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    // Taken before InvisibleButton moves the cursor; the frame, glyph and text are then drawn by
    // hand over the button's rectangle.
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const float width = h.width > 0 ? h.width : ImGui::GetContentRegionAvail().x;
    const float frameHeight = ImGui::GetFrameHeight();
    // Kept at least 1 wide because InvisibleButton does not accept a zero size.
    const ImVec2 max(min.x + std::max(width, 1.0f), min.y + frameHeight);
    const bool clicked = ImGui::InvisibleButton("##filtered_popup_header", ImVec2(std::max(width, 1.0f), frameHeight));
    const bool hovered = ImGui::IsItemHovered();
    const bool open = ImGui::IsPopupOpen("##filtered_popup");
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec4 textColour = h.textColor ? *h.textColor : ImGui::GetStyleColorVec4(ImGuiCol_Text);
    // Pushed so the ImGuiCol_Text lookup for the label gets the instance colour; it is popped
    // before the chevron, which uses the theme colours.
    ImGui::PushStyleColor(ImGuiCol_Text, textColour);
    if (hovered)
        dl->AddRectFilled(min, max, ImGui::GetColorU32(PaletteColor(ThemeColor_SurfaceHovered)), 3.0f);
    dl->AddRect(min, max, ImGui::GetColorU32(PaletteColor(ThemeColor_Frame)), 4.0f, 0, 1.0f);
    const char* glyph = h.glyph ? h.glyph : IconPlug;
    ImFont* font = ImGui::GetFont();
    const float fontSize = ImGui::GetFontSize();
    // The glyph is centred in a square one frame height wide, just inside the left padding.
    const ImVec2 glyphCentre(min.x + style.FramePadding.x + frameHeight / 2, min.y + frameHeight / 2);
    const ImVec4 glyphColour = h.glyphColor ? *h.glyphColor : PaletteColor(ThemeColor_Text);
    DrawCenteredGlyph(dl, glyphCentre, font, glyph, font->CalcTextSizeA(fontSize, FLT_MAX, 0.0f, glyph),
                      ImGui::GetColorU32(glyphColour), fontSize);
    // The label gets the width minus CalcComboButtonWidth, the room taken by the paddings, glyph
    // square, spacings and chevron.
    const std::string shown = TruncateTextToWidth(current, std::max(0.0f, width - CalcComboButtonWidth()));
    const float textY = min.y + (frameHeight - ImGui::GetTextLineHeight()) / 2;
    // Clipped to the frame so a long label or the chevron cannot spill outside it.
    dl->PushClipRect(min, max, true);
    dl->AddText(ImVec2(min.x + style.FramePadding.x + frameHeight + style.ItemInnerSpacing.x, textY),
                ImGui::GetColorU32(ImGuiCol_Text), shown.c_str());
    ImGui::PopStyleColor();
    const float chevronWidth = ImGui::CalcTextSize(IconChevronDown).x;
    // The chevron is right-aligned and brightens while hovered or while the popup is open.
    dl->AddText(ImVec2(max.x - style.FramePadding.x - chevronWidth, textY),
                ImGui::GetColorU32((hovered || open) ? ImGuiCol_Text : ImGuiCol_TextDisabled), IconChevronDown);
    dl->PopClipRect();
    std::string tooltip;
    if (!h.tooltip.empty()) {
        tooltip.assign(h.tooltip);
    } else {
        if (!current.empty()) {
            tooltip.assign(current);
            tooltip += "\n";
        }
        tooltip += Tr(labelKey);
    }
    ItemTooltip(tooltip.c_str());
    ProbeReport("##filtered_popup_header", shown.c_str());
    if (clicked)
        OpenFilteredPopup(filter, h);
}

void PopupBody(std::span<const FilteredPopupItem> items, char* filter, const char* emptyKey, std::string_view current,
               const std::function<void(const FilteredPopupItem&)>& choose, const std::function<void()>& footer)
{
    const float fontSize = ImGui::GetFontSize();
    const ImGuiStyle& style = ImGui::GetStyle();
    // Rows are drawn as text beside selectables without a caption, so the
    // popup cannot size itself to them: it is made as wide as its longest
    // row needs, within 15 and 40 font sizes. Labels start in one column
    // after the widest prefix, so icons of different widths do not shift
    // them; a prefix is centred in that column.
    float prefixColumn = 0;
    float minWidth = 15 * fontSize;
    // Widths are measured only while the popup is open, so a closed picker does not measure every
    // label each frame.
    if (ImGui::IsPopupOpen("##filtered_popup")) {
        prefixColumn = PrefixColumnWidth(items);
        float labelWidth = 0;
        for (const FilteredPopupItem& item : items)
            labelWidth = std::max(labelWidth, ImGui::CalcTextSize(item.label.c_str()).x);
        const float prefixWidth = prefixColumn > 0 ? prefixColumn + style.ItemInnerSpacing.x : 0;
        const float rowWidth =
            2 * style.FramePadding.x + prefixWidth + labelWidth + ImGui::CalcTextSize(kEllipsis).x;
        // E.g. font 16 gives bounds 240 to 640; a 500 row plus 16 window padding and a 14
        // scrollbar gives 530.
        minWidth = std::clamp(rowWidth + 2 * style.WindowPadding.x + style.ScrollbarSize, minWidth, 40 * fontSize);
    }
    ImGui::SetNextWindowSizeConstraints(ImVec2(minWidth, 0), ImVec2(40 * fontSize, 25 * fontSize));
    // BeginPopup is false while the popup is closed, and then nothing of the body is drawn.
    if (!ImGui::BeginPopup("##filtered_popup"))
        return;
    // Rows are names in any script: the fonts get their characters.
    for (const FilteredPopupItem& item : items) {
        NoteTextGlyphs(item.label);
        NoteTextGlyphs(item.group);
    }
    // The flag lives in ImGui's per-window storage under an id from the current id stack, so each
    // picker's popup keeps its own flag across frames.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID kScroll = ImGui::GetID("##scroll_selected_on_open");
    bool scrollRows = storage->GetBool(kScroll);
    // On the frame the popup appears the filter is cleared again, the field takes the keyboard and
    // the current row is scrolled into view.
    if (ImGui::IsWindowAppearing()) {
        filter[0] = '\0';
        ImGui::SetKeyboardFocusHere();
        storage->SetBool(kScroll, true);
        scrollRows = true;
    }
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputTextWithHint("##filter", Tr("common.filter"), filter, kFilterBufferSize);
    ProbeReport("##filter", "");
    // Escape in the filter closes the picker: the field would only let go of
    // the keyboard, leaving the picker open to take the next click as the one
    // that closes it.
    if (ImGui::IsItemDeactivated() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
        ImGui::CloseCurrentPopup();

    // Indices into items of the rows the filter keeps, in list order.
    const std::vector<int> rows = FilterPopupRows(items, filter);
    const FilteredListMetrics m = ListMetrics();
    const float height = FilteredListHeight(m, static_cast<int>(rows.size()), CountGroupSeparators(items, rows));
    ImGui::BeginChild("##filtered_popup_items", ImVec2(0, height), false, ImGuiWindowFlags_NoBackground);
    ProbeReportRect("##filtered_popup_items", "", ImGui::GetWindowPos(),
                    ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowSize().x,
                           ImGui::GetWindowPos().y + ImGui::GetWindowSize().y));
    // A title is drawn when a row's group differs from the last titled group; rows without a group
    // leave it unchanged, so the same group after them gets no second title.
    const std::string* lastGroup = nullptr;
    for (int r : rows) {
        const FilteredPopupItem& item = items[r];
        if (!item.group.empty() && (lastGroup == nullptr || *lastGroup != item.group)) {
            SeparatorTitle(item.group.c_str());
            lastGroup = &item.group;
        }
        // The item index, not the label, scopes the row, so rows with equal labels still get
        // distinct ids.
        ImGui::PushID(r);
        // The current row is found by label text, so equal labels all highlight and an empty
        // current matches none.
        const bool isCurrent = !current.empty() && current == item.label;
        // The selectable reaches half an item spacing left of the list, which
        // clips it there: texts are placed from the row's own start.
        const float rowLeft = ImGui::GetCursorScreenPos().x;
        const bool clicked = ImGui::Selectable("##filtered_item", isCurrent);
        const ImU32 prefixColour = item.hasPrefixColor
                                       ? ImGui::GetColorU32(ImVec4(item.prefixColor[0], item.prefixColor[1],
                                                                   item.prefixColor[2], item.prefixColor[3]))
                                       : ImGui::GetColorU32(ImGuiCol_Text);
        const RowText text = DrawRowTexts(rowLeft, item.prefix, prefixColour, prefixColumn, item.label);
        ProbeReportRect(("##filtered_row_text_" + std::to_string(r)).c_str(), text.shown.c_str(), text.min, text.max);
        ProbeReport(("##filtered_item_" + std::to_string(r)).c_str(), item.label.c_str());
        if (isCurrent) {
            // The current row gets keyboard focus by default and is centred only while the scroll
            // flag from opening is set.
            ImGui::SetItemDefaultFocus();
            if (scrollRows)
                ImGui::SetScrollHereY(0.5f);
        }
        // choose may be empty; the popup closes after a click either way.
        if (clicked) {
            if (choose)
                choose(item);
            ImGui::CloseCurrentPopup();
        }
        ImGui::PopID();
    }
    if (rows.empty()) {
        ImGui::BeginDisabled();
        const float rowLeft = ImGui::GetCursorScreenPos().x;
        ImGui::Selectable("##filtered_empty", false);
        // The empty-state text is emptyKey when there are no items at all, and "no matches" when
        // only the filter hides them.
        const char* text = Tr(items.empty() ? emptyKey : "common.no_matches");
        DrawRowTexts(rowLeft, {}, 0, 0, text);
        ProbeReport("##filtered_empty", text);
        ImGui::EndDisabled();
    }
    // Cleared once the popup is past its appearing frame, so later frames leave scrolling to the
    // user.
    if (!ImGui::IsWindowAppearing())
        storage->SetBool(kScroll, false);
    ImGui::EndChild();
    // The footer is drawn inside the popup, below the list, e.g. FilteredPopupHintRow.
    if (footer)
        footer();
    ImGui::EndPopup();
}

} // namespace

// The room around a picker row's label: both frame paddings, the glyph square, both spacings and
// the chevron.
float CalcComboButtonWidth()
{
    const ImGuiStyle& style = ImGui::GetStyle();
    return 2 * style.FramePadding.x + ImGui::GetFrameHeight() + style.ItemInnerSpacing.x + style.ItemSpacing.x +
           ImGui::CalcTextSize(IconChevronDown).x;
}

void FilteredPopupList(std::span<const FilteredPopupItem> items, char* filter, const char* emptyKey,
                       std::string_view currentText, const std::function<void(const FilteredPopupItem&)>& choose,
                       const std::function<void()>& footer)
{
    // Draws only the body; the caller must have opened "##filtered_popup" in the same id scope.
    PopupBody(items, filter, emptyKey, currentText, choose, footer);
}

// Returns true in the frame the link is clicked, which also closes the popup it sits in.
bool FilteredPopupHintRow(const char* text, const char* linkText)
{
    ImGui::Separator();
    ImGui::PushStyleColor(ImGuiCol_Text, PaletteColor(ThemeColor_TextMuted));
    WrappedText(text);
    ImGui::PopStyleColor();
    ProbeReport("##popup_hint", text);
    // The link: accent text, underlined while hovered.
    const ImVec2 size = ImGui::CalcTextSize(linkText);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Kept at least 1 wide for an empty link text, as InvisibleButton does not accept a zero size.
    const bool clicked = ImGui::InvisibleButton("##popup_hint_link", ImVec2(std::max(size.x, 1.0f), size.y));
    const bool hovered = ImGui::IsItemHovered();
    const ImU32 color = ImGui::GetColorU32(PaletteColor(ThemeColor_Accent));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddText(at, color, linkText);
    if (hovered) {
        dl->AddLine(ImVec2(at.x, at.y + size.y), ImVec2(at.x + size.x, at.y + size.y), color);
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    ProbeReport("##popup_hint_link", linkText);
    if (clicked)
        ImGui::CloseCurrentPopup();
    return clicked;
}

void FilteredPopup(const char* idScope, const char* labelKey, const FilteredPopupHeader& header,
                   std::span<const FilteredPopupItem> items, char* filter, const char* emptyKey,
                   std::string_view currentText, const std::function<void(const FilteredPopupItem&)>& choose,
                   const std::function<void()>& footer)
{
    // One scope around header and body, so the popup the header opens is the one the body begins.
    ImGui::PushID(idScope);
    if (header.kind == FilteredPopupHeader::PickerRowHeader)
        PickerRowHeader(header, labelKey, currentText, filter);
    else
        KnobButtonHeader(header, labelKey, currentText, filter);
    PopupBody(items, filter, emptyKey, currentText, choose, footer);
    ImGui::PopID();
}

void FilteredCombo(const char* idScope, const char* labelKey, char* filter, std::span<const FilteredPopupItem> items,
                   const char* emptyKey, uint64_t* selectedId, uint64_t defaultId, const char* noneKey)
{
    // A negative row leaves the current text empty, so the header falls back to the none text or
    // the label.
    const int row = ResolveFilteredSelection(items, selectedId, defaultId);
    const std::string current = row >= 0 ? items[row].label : std::string();
    FilteredPopupHeader header;
    header.kind = FilteredPopupHeader::KnobButtonHeader;
    header.glyph = IconRouting;
    header.noneKey = noneKey;
    FilteredPopup(idScope, labelKey, header, items, filter, emptyKey, current, [&](const FilteredPopupItem& item) {
        // Written only when the choice differs, so picking the current item leaves *selectedId as
        // it is.
        if (*selectedId != item.id)
            *selectedId = item.id;
    });
}

void ProcessorSourcePopup(std::span<const FilteredPopupItem> items, std::string_view currentText,
                          const ImVec4* textColor, const char* glyph, const ImVec4* glyphColor, uint64_t* sourcePortId)
{
    // One filter text, shared by every source popup for the whole run.
    static char filter[kFilterBufferSize] = "";
    FilteredPopupHeader header;
    header.kind = FilteredPopupHeader::PickerRowHeader;
    header.glyph = glyph;
    header.textColor = textColor;
    header.glyphColor = glyphColor;
    FilteredPopup("processor_source", "processor.select_source", header, items, filter, "routing.no_clock_input",
                  currentText, [&](const FilteredPopupItem& item) { *sourcePortId = item.id; });
}

void FilterOptionsButton(const char* idScope, const FilterOption* options, int count)
{
    ImGui::PushID(idScope);
    bool modified = false;
    // Marked modified when any option with a value differs from its default; options without one
    // are ignored.
    for (int i = 0; i < count; ++i)
        modified = modified || (options[i].value && *options[i].value != options[i].defaultValue);
    const ImVec4 accent = PaletteColor(ThemeColor_Accent);
    const std::string caption = Tr("common.filter");
    const bool clicked = KnobButtonWithCaption("##filter_options_button", caption, IconFilter,
                                               GetKnobSize(KnobSize_Medium),
                                               std::max(ImGui::CalcTextSize(caption.c_str()).x, 48.0f * UiScaleFactor()),
                                               false, modified ? &accent : nullptr);
    ItemTooltip(Tr("common.filter_tooltip"));
    if (clicked)
        ImGui::OpenPopup("##filter_options");
    if (ImGui::BeginPopup("##filter_options")) {
        for (int i = 0; i < count; ++i) {
            // Options without a value get no row, matching the modified check above.
            if (!options[i].value)
                continue;
            ImGui::PushID(i);
            ToggleKnob("##filter_option", options[i].value, options[i].defaultValue);
            ImGui::SameLine();
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(Tr(std::string(options[i].labelKey).c_str()));
            ImGui::PopID();
        }
        ImGui::EndPopup();
    }
    ImGui::PopID();
}
