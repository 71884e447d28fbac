/*
 * Draws the log window from the shared LogHistory: a clear button, a level filter bound to four
 * EditorState flags, and a three-column table of time, level and message. The table is filled from
 * the last entry down. Each message is split into plain parts, which wrap, and links, which draw
 * as underlined clickable text that calls LogWindowOpenLink. Entries whose level flag is off are
 * skipped, and each row and link gets its own ImGui ID so widgets with the same label stay apart.
 */
#include "ui/tools/log_window.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "core/localisation.h"
#include "core/log.h"
#include "core/platform/platform.h"
#include "model/editor_state.h"
#include "model/text_links.h"
#include "ui/badges.h"
#include "ui/filtered_popup.h"
#include "ui/icons.h"
#include "ui/home_layout.h"
#include "ui/imgui_compat.h"
#include "ui/knob.h"
#include "ui/knob_grid.h"
#include "ui/labels.h"
#include "ui/text_wrap.h"
#include "ui/theme.h"
#include "ui/ui_probe.h"
#include "ui/window_sizes.h"

// The default is the platform's URL opener. Because it is a plain function pointer, it can be
// replaced without touching DrawMessage.
LogLinkOpener LogWindowOpenLink = Tarnwick::Platform::OpenUrl;

namespace {

// Maps a log level to its EditorState filter flag; any level outside the four known ones is
// hidden.
bool IsLevelShown(int32_t level, const EditorState& state)
{
    switch (level) {
    case INFO:
        return state.showInfoLogs;
    case WARNING:
        return state.showWarningLogs;
    case ERROR:
        return state.showErrorLogs;
    case DEBUG:
        return state.showDebugLogs;
    default:
        return false;
    }
}

// Underlined text with a hand cursor; true when clicked.
bool TextLink(std::string_view text)
{
    const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    // The button is sized to the text but at least one pixel each way, because an empty segment
    // would give ImGui's InvisibleButton a zero size. Every link uses the same "##link" label, so
    // callers must push a distinct ID.
    const bool clicked = ImGui::InvisibleButton("##link", ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)));
    const bool hovered = ImGui::IsItemHovered();
    if (hovered)
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    const ImU32 color = ImGui::GetColorU32(PaletteColor(hovered ? ThemeColor_Accent : ThemeColor_Info));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddText(pos, color, text.data(), text.data() + text.size());
    // The underline runs along the bottom of the text box in the same colour, so it turns to the
    // accent colour together with the text on hover.
    dl->AddLine(ImVec2(pos.x, pos.y + size.y), ImVec2(pos.x + size.x, pos.y + size.y), color);
    return clicked;
}

void DrawMessage(const LogHistoryEntry& entry)
{
    int linkIndex = 0;
    for (const TextSegment& segment : SplitTextLinks(entry.message)) {
        if (!segment.link) {
            WrappedText(segment.text);
            continue;
        }
        // The running link index keeps each TextLink's shared "##link" ID apart within one
        // message; the row ID pushed by the caller separates messages.
        ImGui::PushID(linkIndex++);
        if (TextLink(segment.text))
            LogWindowOpenLink(segment.text);
        ProbeReport("##log_link", std::string(segment.text).c_str());
        ImGui::PopID();
    }
}

float WidestOf(std::initializer_list<const char*> texts)
{
    float width = 0;
    for (const char* t : texts)
        width = std::max(width, ImGui::CalcTextSize(t).x);
    return width;
}

} // namespace

void DrawLogWindow()
{
    EditorState& state = GetEditorState();
    if (!state.logVisible)
        return;
    // The home's place wins over the first-use size.
    SetNextWindowFirstUseSize(715.0f, 336.0f);
    const std::string title = MakeWindowTitle(IconTerminal, "window.log", "log");
    SetNextWindowHome(WindowHome::Left, title.c_str());
    if (!ImGui::Begin(title.c_str(), &state.logVisible)) {
        ImGui::End();
        return;
    }
    WindowHelpIcon("window.log_help");
    const std::string clear = std::string(Tr("log.clear_label")) + "##log_clear";
    if (KnobButton(clear.c_str(), IconTrash, false))
        LogHistory = {};
    ImGui::SameLine(0.0f, 2 * ImGui::GetStyle().ItemSpacing.x);
    const FilterOption options[] = {
        {"log.filter_info", &state.showInfoLogs, false},
        {"log.filter_warnings", &state.showWarningLogs, true},
        {"log.filter_errors", &state.showErrorLogs, true},
        {"log.filter_debug", &state.showDebugLogs, false},
    };
    FilterOptionsButton("log_filter", options, 4);
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    // The window needs its toolbar, the header and three messages.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float rowHeight = ImGui::GetTextLineHeight() + 2 * style.CellPadding.y;
    SetCurrentWindowHomeMinimumBelow(HomeMinimumTop(), 4 * rowHeight);

    ImGui::BeginChild("LogEntries", ImVec2(0, 0), false, ImGuiWindowFlags_NoBackground);
    if (BeginStripedTable("LogTable", 3, ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_PadOuterX)) {
        const float pad = 2 * ImGui::GetStyle().CellPadding.x;
        ImGui::TableSetupColumn(Tr("log.time"), ImGuiTableColumnFlags_WidthFixed,
                                WidestOf({Tr("log.time"), "00:00:00"}) + pad);
        ImGui::TableSetupColumn(Tr("log.level"), ImGuiTableColumnFlags_WidthFixed,
                                WidestOf({Tr("log.level"), "INFO", "WARNING", "ERROR", "DEBUG"}) + pad);
        ImGui::TableSetupColumn(Tr("log.message"), ImGuiTableColumnFlags_WidthStretch);
        DrawTableHeaderRow();
        ImFont* mono = MonospaceFont();
        // The post-decrement test walks from size - 1 down to 0, and an empty history runs zero
        // times.
        for (size_t i = LogHistory.entries.size(); i-- > 0;) {
            const LogHistoryEntry& entry = LogHistory.entries[i];
            if (!IsLevelShown(entry.level, state))
                continue;
            const ImVec4 color = GetLogLevelColor(entry.level);
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            // The timestamp is divided by 10^9 into whole seconds for the formatter, so 90 700 000
            // 000 becomes 90 and the fraction is dropped.
            const std::string time = Tarnwick::Platform::FormatLocalTime(entry.timestamp / 1'000'000'000, "%H:%M:%S");
            ImGui::TextUnformatted(time.c_str());
            ImGui::TableSetColumnIndex(1);
            ImGui::TextColored(color, "%s", LogLevelName(entry.level));
            ImGui::TableSetColumnIndex(2);
            // The level's colour is pushed as the text colour so plain message parts take it;
            // links draw in their own colour in TextLink.
            ImGui::PushStyleColor(ImGuiCol_Text, color);
            ImGui::PushID(static_cast<int>(i));
            if (mono)
                ImGui::PushFont(mono);
            NoteTextGlyphs(entry.message); // a port or preset name in any script
            DrawMessage(entry);
            ProbeReport("##log_message", entry.message.c_str());
            if (mono)
                ImGui::PopFont();
            ImGui::PopID();
            ImGui::PopStyleColor();
        }
        ImGui::EndTable();
        ImGui::PopStyleColor();
    }
    ImGui::EndChild();
    ImGui::End();
}
