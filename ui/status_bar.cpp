/*
 * Draws a fixed, undecorated window one frame high along the bottom of the work rect. All widths
 * are measured first, so the right-aligned group's left edge can be set with one cursor move. The
 * group holds the log alert button, the update link, the tempo lock toggle and a borderless tempo
 * drag. The tempo lives atomically in the routes document: it is read with acquire and written
 * with release. The helpers above DrawStatusBar are pure and hold no state.
 */
#include "ui/status_bar.h"

#include <imgui.h>

#include <algorithm>
#include <atomic>

#include <fmt/format.h>

#include "core/localisation.h"
#include "core/settings.h"
#include "core/update_status.h"
#include "model/routes_document.h"
#include "ui/icons.h"
#include "ui/imgui_compat.h"
#include "ui/theme.h"
#include "ui/ui_probe.h"
#include "ui/update_link.h"

LogAlert CountLogAlerts(const LogHistoryRing& history)
{
    LogAlert alert;
    alert.errors = static_cast<int>(history.errors);
    alert.warnings = static_cast<int>(history.warnings);
    // The label appears only when the total is positive. With 2 errors and 3 warnings it is the
    // warning glyph followed by "5".
    if (alert.errors + alert.warnings > 0)
        alert.label = fmt::format("{} {}", IconWarning, alert.errors + alert.warnings);
    // One error is enough to turn the whole alert to the error colour.
    alert.color = alert.errors > 0 ? ThemeColor_Error : ThemeColor_Warning;
    return alert;
}

void OpenLogForAlert(EditorState& state, const LogAlert& alert)
{
    // Each filter follows the presence of its kind: with warnings only, the error filter is
    // switched off.
    state.showErrorLogs = alert.errors > 0;
    state.showWarningLogs = alert.warnings > 0;
    state.logVisible = true;
}

int ClampTempoBpm(int bpm)
{
    return std::clamp(bpm, kMinTempoBpm, kMaxTempoBpm);
}

std::string TempoText(int bpm)
{
    return fmt::format("{} bpm", bpm);
}

namespace {

// An invisible button with its glyph or label at the left edge, centred in
// the bar's height.
bool GlyphButton(const char* id, const std::string& text, float width, float height, ImU32 color)
{
    // The position is taken before InvisibleButton moves the cursor, because the text is drawn
    // over the button's rectangle.
    ImVec2 pos = ImGui::GetCursorScreenPos();
    bool clicked = ImGui::InvisibleButton(id, ImVec2(width, height));
    float textHeight = ImGui::GetFontSize();
    // Vertical centring: a 24 px bar with a 16 px font puts the text 4 px down.
    ImGui::GetWindowDrawList()->AddText(ImVec2(pos.x, pos.y + (height - textHeight) * 0.5f), color, text.c_str());
    ProbeReport(id, text.c_str());
    if (ImGui::IsItemHovered())
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    return clicked;
}

} // namespace

void DrawStatusBar()
{
    const ImGuiStyle& style = ImGui::GetStyle();
    const float height = ImGui::GetFrameHeight();
    ImVec2 workMin, workMax;
    CurrentWorkRect(workMin, workMax);
    // Anchored to the bottom of the work rect and as wide as it.
    ImGui::SetNextWindowPos(ImVec2(workMin.x, workMax.y - height));
    ImGui::SetNextWindowSize(ImVec2(workMax.x - workMin.x, height));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    // No vertical padding, so one frame height holds the row exactly.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(style.WindowPadding.x, 0.0f));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, style.Colors[ImGuiCol_MenuBarBg]);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                   ImGuiWindowFlags_NoNavFocus;
    // NoBringToFrontOnFocus and NoNavFocus stop a click on the bar from raising it above the other
    // windows or taking keyboard navigation.
    bool visible = ImGui::Begin("##TarnwickStatusBar", nullptr, flags);
    // These three style variables are only needed while the window is created. The background
    // colour is popped after End on both exits.
    ImGui::PopStyleVar(3);
    // Dear ImGui requires End after every Begin, whatever Begin returned.
    if (!visible) {
        ImGui::End();
        ImGui::PopStyleColor();
        return;
    }
    ProbeReportRect("##TarnwickStatusBar", "", ImGui::GetWindowPos(),
                    ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowWidth(), ImGui::GetWindowPos().y + height));

    const float y0 = ImGui::GetCursorPosY();
    const float spacing = style.ItemSpacing.x;
    const LogAlert alert = CountLogAlerts(LogHistory);
    const std::string updateLabel =
        UpdateLatestVersion.empty() ? std::string() : TrFormat("update.available", UpdateLatestVersion);
    const char* lockGlyph = GlobalAppSettings.internalClockBpmLocked ? IconLock : IconUnlock;
    const float lockWidth = ImGui::CalcTextSize(lockGlyph).x;
    // The three-digit maximum "300 bpm" fixes the field's width, so the group does not shift as
    // the value changes.
    const float tempoWidth = ImGui::CalcTextSize("300 bpm").x;
    const float alertWidth = alert.label.empty() ? 0.0f : ImGui::CalcTextSize(alert.label.c_str()).x;
    const float updateWidth =
        updateLabel.empty() ? 0.0f : ImGui::CalcTextSize((std::string(IconUpdate) + "  " + updateLabel).c_str()).x;
    // Each optional item adds its width plus the SameLine gap after it. Example: lock 14, spacing
    // 8 and tempo 50 give 72, and an alert 30 wide makes it 110.
    float groupWidth = lockWidth + spacing + tempoWidth;
    if (!updateLabel.empty())
        groupWidth += updateWidth + spacing;
    if (!alert.label.empty())
        groupWidth += alertWidth + spacing;
    // Places the group so that it ends at the window's right padding.
    ImGui::SetCursorPos(ImVec2(ImGui::GetWindowWidth() - style.WindowPadding.x - groupWidth, y0));

    if (!alert.label.empty()) {
        if (GlyphButton("##log_alert", alert.label, alertWidth, height, ImGui::GetColorU32(PaletteColor(alert.color)))) {
            OpenLogForAlert(GetEditorState(), alert);
        }
        if (ImGui::IsItemHovered()) {
            // Singular or plural is chosen per count: 1 takes the singular, while 0 or 2 and more
            // take the plural.
            ItemTooltip(TrFormat("log.alert_tooltip", alert.errors,
                                 Tr(alert.errors == 1 ? "log.error_singular" : "log.error_plural"), alert.warnings,
                                 Tr(alert.warnings == 1 ? "log.warning_singular" : "log.warning_plural"))
                            .c_str());
        }
        ImGui::SameLine();
    }
    if (!updateLabel.empty()) {
        UpdateAvailableLink("##update_available", updateLabel.c_str());
        ImGui::SameLine();
    }
    // Hover is tested by hand before the button exists, because the colour is needed to draw it
    // and IsItemHovered only works afterwards. The rectangle matches the button: the glyph plus
    // one spacing.
    const bool lockHovered = [&] {
        ImVec2 pos = ImGui::GetCursorScreenPos();
        return ImGui::IsMouseHoveringRect(pos, ImVec2(pos.x + lockWidth + spacing, pos.y + height));
    }();
    ImU32 lockColor = ImGui::GetColorU32(lockHovered ? ImGuiCol_Text : ImGuiCol_TextDisabled);
    // Each click flips the global lock.
    if (GlyphButton("##global_internal_clock_bpm_lock", lockGlyph, lockWidth + spacing, height, lockColor))
        GlobalAppSettings.internalClockBpmLocked = !GlobalAppSettings.internalClockBpmLocked;
    if (ImGui::IsItemHovered())
        ItemTooltip(Tr("menu.lock_clock_bpm_tooltip"));
    // The lock's button already holds one spacing, so the group ends exactly
    // at the right padding.
    ImGui::SameLine(0.0f, 0.0f);

    RoutesDocument& document = GetRoutesDocument();
    // Acquire pairs with the release store below, so the value shown is the latest one written.
    int bpm = document.internalClockBpm.load(std::memory_order_acquire);
    ImGui::SetNextItemWidth(tempoWidth);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    // Transparent frame colours make the drag field read as plain text in the bar.
    ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, ImVec4(0, 0, 0, 0));
    // A speed of 0.2 means 5 pixels of drag per bpm. AlwaysClamp keeps typed values within
    // 20..300, and the value is stored only when it changed.
    if (ImGui::DragInt("##global_internal_clock_bpm", &bpm, 0.2f, kMinTempoBpm, kMaxTempoBpm, "%d bpm",
                       ImGuiSliderFlags_AlwaysClamp)) {
        // Clamped again before narrowing to uint16_t, so the store never leaves 20..300.
        document.internalClockBpm.store(static_cast<uint16_t>(ClampTempoBpm(bpm)), std::memory_order_release);
    }
    // Reloaded after a possible store, so the probe reports the value as it stands now.
    ProbeReport("##global_internal_clock_bpm",
                TempoText(document.internalClockBpm.load(std::memory_order_relaxed)).c_str());
    if (ImGui::IsItemHovered())
        ItemTooltip(Tr("menu.clock_bpm_tooltip"));
    // Balances the three colours and one variable pushed for the tempo field before the window
    // ends.
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar();
    ImGui::End();
    ImGui::PopStyleColor();
}
