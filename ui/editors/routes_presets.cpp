/*
 * Draws the routes preset lists, the load popup and the two save forms, and performs the load that
 * makes a preset current. Both lists go through DrawPresetList: LayoutPresetListRows filters and
 * groups the entries, the rows are drawn, and a click is acted on only after the child window has
 * ended. The click goes to ChooseListRow, which either loads the preset through
 * LoadRoutesPresetAsCurrent or handles an entry whose file has vanished. The save dialog and the
 * save popup write from the same name buffer and the same document metadata. They differ only in
 * the form state they pass and in which refresh flags they raise.
 */
#include "ui/editors/routes_presets.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <filesystem>
#include <optional>

#include "core/localisation.h"
#include "model/preset_library.h"
#include "model/preset_name.h"
#include "model/routes_document.h"
#include "model/routes_file.h"
#include "ui/editors/preset_popups.h"
#include "ui/editors/preset_save_form.h"
#include "ui/icons.h"
#include "ui/imgui_compat.h"
#include "ui/labels.h"
#include "ui/main_window_state.h"
#include "ui/rules/filtered_list.h"
#include "ui/rules/routes_actions.h"
#include "ui/ui_probe.h"

namespace {

// Says which dialog a list belongs to, which decides what gets closed and how a vanished file is
// handled.
enum class ListKind { Load, Previous };

const char* PresetGlyph(const PresetEntry& entry)
{
    // The preset's stored icon name is mapped to an index into the glyph table.
    return PresetIconGlyphs[PresetIconFromName(entry.metadata.icon)];
}

// A click on a row of either list.
void ChooseListRow(ListKind kind, const PresetEntry& entry)
{
    MainWindowState& window = MainWindow();
    // When the preset still exists, it is loaded and only the dialog this list belongs to is
    // closed.
    if (RoutesPresetExists(entry.name)) {
        LoadRoutesPresetAsCurrent(entry.name);
        (kind == ListKind::Load ? window.loadRoutesDialogOpen : window.previousRoutesDialogOpen) = false;
        return;
    }
    // The file has gone since the list was built.
    if (kind == ListKind::Load) {
        GetPresetLibrary().routesPresetsNeedRefresh = true;
        return;
    }
    // In Open Recent, missing entries are pruned and the rows re-read; like the Open case, this
    // leaves the dialog open.
    PruneRecentRoutesPresets(true);
    window.previousRoutesRows = ReadRecentRoutesPresets();
}

void DrawPresetList(ListKind kind, const std::vector<PresetEntry>& entries, char* filter)
{
    const float fontSize = ImGui::GetFontSize();
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputTextWithHint("##route_preset_filter", Tr("common.filter"), filter, kFilterBufferSize);
    ProbeReport("##route_preset_filter", filter);
    ImGui::BeginChild("##route_preset_list", ImVec2(0.0f, 280.0f / 16.0f * fontSize), true);

    // Names start in one column after icons of different widths.
    float iconColumn = 0;
    for (const PresetEntry& entry : entries)
        iconColumn = std::max(iconColumn, ImGui::CalcTextSize(PresetGlyph(entry)).x);
    // Each row indexes into entries; rows whose title is empty continue the group above.
    const std::vector<PresetListRow> rows = LayoutPresetListRows(entries, filter);
    std::optional<PresetEntry> chosen;
    for (const PresetListRow& row : rows) {
        const PresetEntry& entry = entries[row.index];
        if (!row.title.empty()) {
            SeparatorTitle(row.title.c_str());
            ProbeReport("##route_preset_group", row.title.c_str());
        }
        // The entry index is the ID, so two rows with the same name stay distinct.
        ImGui::PushID(static_cast<int>(row.index));
        const ImVec2 size(ImGui::GetContentRegionAvail().x, ImGui::GetTextLineHeightWithSpacing());
        const float rowLeft = ImGui::GetCursorScreenPos().x;
        // An unlabelled selectable as wide as the row takes the click; DrawRowTexts then draws the
        // glyph and the name over it from rowLeft.
        const bool clicked = ImGui::Selectable("##route_preset", false, 0, size);
        const ImVec4 color(entry.metadata.color[0], entry.metadata.color[1], entry.metadata.color[2], 1.0f);
        const RowText text = DrawRowTexts(rowLeft, PresetGlyph(entry), ImGui::GetColorU32(color), iconColumn,
                                          entry.name);
        ProbeReport(("##route_preset_" + std::to_string(row.index)).c_str(), entry.name.c_str());
        ProbeReportRect(("##preset_row_text_" + std::to_string(row.index)).c_str(), text.shown.c_str(), text.min,
                        text.max);
        ImGui::PopID();
        if (clicked) {
            // The rows may be rebuilt by the choice; the rest is drawn next frame.
            chosen = entry;
            break;
        }
    }
    // The empty message says whether there are no presets at all or only no matches for the
    // filter.
    if (rows.empty()) {
        const char* text = Tr(entries.empty() ? "routing.no_presets_available" : "common.no_matches");
        ImGui::TextDisabled("%s", text);
        ProbeReport("##route_preset_empty", text);
    }
    ImGui::EndChild();
    // Acted on only after EndChild, so the child window is closed before any list is rebuilt.
    if (chosen)
        ChooseListRow(kind, *chosen);
}

} // namespace

bool LoadRoutesPresetAsCurrent(const std::string& name)
{
    // A failed load returns before the name buffer or the metadata is touched.
    if (!LoadRoutesFile(name))
        return false;
    CopyToNameBuffer(MainWindow().routesPresetNameBuffer, name);
    // When PresetFilePath gives an empty path, the document keeps the metadata it had before.
    if (const std::filesystem::path path = PresetFilePath(name, kRoutesPresetExtension); !path.empty())
        GetRoutesDocument().metadata = ReadPresetMetadata(path);
    return true;
}

// Example: groups A, B, A where the filter matches only entries 0 and 2 gives rows {0, "A"} and
// {2, ""}. lastGroup is updated only for shown entries, so a hidden B does not break a run of A.
std::vector<PresetListRow> LayoutPresetListRows(const std::vector<PresetEntry>& entries, std::string_view filter)
{
    std::vector<PresetListRow> rows;
    std::string lastGroup;
    for (size_t i = 0; i < entries.size(); ++i) {
        const PresetEntry& entry = entries[i];
        // The stored group: an empty one is not found by "default".
        if (!filter.empty() && !ContainsCaseInsensitive(entry.name, filter) &&
            !ContainsCaseInsensitive(entry.metadata.group, filter))
            continue;
        PresetListRow row;
        row.index = i;
        std::string group = PresetGroupDisplayName(entry.metadata.group);
        // Groups are compared by their display names, so any stored values that share a display
        // name share one title.
        if (rows.empty() || group != lastGroup)
            row.title = group;
        lastGroup = std::move(group);
        rows.push_back(std::move(row));
    }
    return rows;
}

void DrawRoutesPresetPopup(const char* tooltipKey, const char* emptyKey, std::string_view caption,
                           std::string_view selectedName)
{
    PresetFormsState& forms = PresetForms();
    PresetLibrary& library = GetPresetLibrary();
    DrawGroupedPresetPopup(
        {"route_presets", tooltipKey, emptyKey, caption, selectedName}, forms.routesPresetFilter,
        [&] {
            RefreshRoutesPresets(PresetIconGlyphs);
            forms.routingWindowPresetsNeedRefresh = false;
        },
        library.routesPresetItems,
        [&](const std::string& name) {
            // No existence check: a vanished file loads nothing (logged).
            LoadRoutesPresetAsCurrent(name);
        });
}

// The dialog's close button clears saveRoutesDialogRequested through BeginPopupModal's open flag.
void DrawSaveRoutesDialog(const char* popupTitle, const char* saveTooltipKey)
{
    MainWindowState& window = MainWindow();
    if (!ImGui::BeginPopupModal(popupTitle, &window.saveRoutesDialogRequested, ImGuiWindowFlags_AlwaysAutoResize))
        return;
    if (DrawPresetSaveForm("###new_route_preset_name", window.routesPresetNameBuffer, GetRoutesDocument().metadata,
                           PresetForms().saveRoutesDialogForm, saveTooltipKey)) {
        // Saving writes the file named by the shared buffer, flags the library for a rescan,
        // clears the request and closes the modal.
        SaveRoutesFile(window.routesPresetNameBuffer);
        GetPresetLibrary().routesPresetsNeedRefresh = true;
        window.saveRoutesDialogRequested = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// The same form as the save dialog, but with the routing window's own form state; a save also
// flags the routing window's popup for a rescan.
void DrawSaveRoutesPopup(const char* popupName, const char* saveTooltipKey)
{
    if (!ImGui::BeginPopup(popupName))
        return;
    MainWindowState& window = MainWindow();
    PresetFormsState& forms = PresetForms();
    if (DrawPresetSaveForm("###new_route_preset_name", window.routesPresetNameBuffer, GetRoutesDocument().metadata,
                           forms.routingWindowRoutesForm, saveTooltipKey)) {
        SaveRoutesFile(window.routesPresetNameBuffer);
        GetPresetLibrary().routesPresetsNeedRefresh = true;
        forms.routingWindowPresetsNeedRefresh = true;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void DrawLoadRoutesPresetList()
{
    // The Open dialog lists every known routes preset, filtered by the main window's load filter.
    DrawPresetList(ListKind::Load, GetPresetLibrary().routesPresetEntries, MainWindow().loadRoutesFilter);
}

void DrawPreviousRoutesPresetList()
{
    // The Open Recent dialog lists the recent rows, which ChooseListRow can replace.
    DrawPresetList(ListKind::Previous, MainWindow().previousRoutesRows, MainWindow().previousRoutesFilter);
}
