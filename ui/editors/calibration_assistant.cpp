/*
 * Runs the calibration assistant's modal dialog for one route, drawing one of three stages each
 * frame from the shared CalibrationAssistant() state. In the introduction the player picks an
 * input port and begins. While capturing, each level prompts, shows the captured count and
 * measured velocity, and offers continue, reset, back and cancel. The complete stage writes the
 * result into the modifier on Finish. Stage changes happen only through the calibration rule calls
 * (BeginCalibration, ContinueCalibration, CalibrationBack, FinishCalibration, ResetCalibration);
 * this file draws and forwards clicks. DrawCalibrationDialog finds the route by id, and
 * DrawCalibrationAssistant then checks that the route and modifier still exist before opening the
 * modal.
 */
#include "ui/editors/calibration_assistant.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

#include "core/localisation.h"
#include "model/filtered_popup_item.h"
#include "model/port.h"
#include "model/routes_document.h"
#include "ui/badges.h"
#include "ui/filtered_popup.h"
#include "ui/icons.h"
#include "ui/imgui_compat.h"
#include "ui/knob.h"
#include "ui/labels.h"
#include "ui/rules/knob_math.h"
#include "ui/text_wrap.h"
#include "ui/theme.h"
#include "ui/ui_probe.h"
#include "ui/window_sizes.h"

namespace {

// The ports a player can play into: sources (or both), enabled, available.
std::vector<FilteredPopupItem> PortItems()
{
    std::vector<FilteredPopupItem> items;
    // "None" always comes first with kNoPort, so the list offers a way to clear the choice even
    // when no port qualifies.
    items.push_back(PopupItem(Tr("common.none"), kNoPort));
    for (const Port& port : MasterPortList)
        if (port.direction < 2 && port.enabled && port.available)
            items.push_back(PopupItem(GetPortDisplayName(port), port.uniqueId));
    return items;
}

struct PortChoice {
    std::string label;
    bool missing = false;
};

// Resolves the chosen id against the filtered items only. A port that is disabled, unavailable or
// not a source is absent from them, so it shows as missing and blocks Begin.
PortChoice CurrentPort(const std::vector<FilteredPopupItem>& items, uint64_t inputPortId)
{
    if (inputPortId == kNoPort)
        return {Tr("common.none"), false};
    for (const FilteredPopupItem& item : items)
        if (item.id == inputPortId)
            return {item.label, false};
    return {Tr("ports.missing"), true};
}

// Returns true only on the frame of the click, after resetting the state and closing the popup.
// The callers here ignore the result.
bool CancelButton(CalibrationAssistantState& state)
{
    if (!KnobButton(Tr("common.cancel"), IconXMark, false))
        return false;
    ResetCalibration(state);
    ImGui::CloseCurrentPopup();
    return true;
}

void DrawIntroduction(CalibrationAssistantState& state, Modifier& modifier, const std::vector<FilteredPopupItem>& items)
{
    WrappedText(Tr("calibration.introduction"));
    ImGui::Spacing();

    const PortChoice current = CurrentPort(items, state.inputPortId);
    // Long port names are cut to 11.25 font heights so the button keeps a bounded width.
    std::string caption = TruncateTextToWidth(current.label, 11.25f * ImGui::GetFontSize());
    // Fallbacks in order: an empty label shows the input-port caption, and if that translation is
    // empty too, the select prompt.
    if (current.label.empty())
        caption = Tr("calibration.input_port");
    if (caption.empty())
        caption = Tr("calibration.select_input_port");

    ImGui::PushID("calibration_input_port");
    // One static filter buffer serves every open of this popup. It is emptied on each click, so an
    // old search never carries over.
    static char filter[kFilterBufferSize] = "";
    if (current.missing)
        ImGui::PushStyleColor(ImGuiCol_Text, PaletteColor(ThemeColor_Warning));
    // At least 48 scaled units wide, so a short name such as "None" still gives a usable button.
    const float width = std::max(ImGui::CalcTextSize(caption.c_str()).x, 48.0f * UiScaleFactor());
    const bool clicked = KnobButtonWithCaption("##calibration_port", caption, IconPlug,
                                               GetKnobSize(KnobSize_Medium), width, false, nullptr);
    if (current.missing)
        ImGui::PopStyleColor();
    std::string tooltip = current.label.empty() ? std::string() : current.label + "\n";
    tooltip += Tr("calibration.select_input_port");
    ItemTooltip(tooltip.c_str());
    ProbeReport("##calibration_port", caption.c_str());
    if (clicked) {
        filter[0] = '\0';
        ImGui::OpenPopup("##filtered_popup");
    }
    // Only a different port clears the captured samples, because they were measured on the
    // previous input. Picking the current port again keeps them.
    FilteredPopupList(items, filter, "common.no_matches", current.label, [&](const FilteredPopupItem& item) {
        if (item.id != state.inputPortId) {
            state.inputPortId = item.id;
            ClearCalibrationCapture(state);
        }
    });
    ImGui::PopID();

    SameLineWithSpacing();
    // Begin needs a real port that is still listed. Both None and a missing port disable it.
    ImGui::BeginDisabled(state.inputPortId == kNoPort || current.missing);
    const bool begin = KnobButton(Tr("calibration.begin"), IconPlay, false);
    ProbeReport("##calibration_begin", Tr("calibration.begin"));
    ImGui::EndDisabled();
    if (begin)
        BeginCalibration(state, modifier);
    SameLineWithSpacing();
    CancelButton(state);
}

void DrawCapturing(CalibrationAssistantState& state, const Modifier& modifier)
{
    const CurveType type = modifier.curveType;
    const std::string& prompt = TrFormat("calibration.play_level", CalibrationLevelGlyph(type, state.levelIndex));
    WrappedText(prompt);
    ProbeReport("##calibration_prompt", prompt.c_str());
    ImGui::Spacing();

    const uint8_t measured = CalibrationMeasuredVelocity(state);
    // The shown count stops at kCalibrationNotesPerLevel even if more notes arrived. Both knobs
    // are disabled and only display values.
    int notes = static_cast<int>(std::min<uint32_t>(state.capture.count, kCalibrationNotesPerLevel));
    int velocity = measured;
    ImGui::BeginDisabled();
    KnobInt(Tr("calibration.samples_captured"), &notes, 0, 10, "%d", KnobSize_Medium, 0);
    SameLineWithSpacing();
    KnobInt(Tr("modifier.velocity"), &velocity, 0, 127, "%d", KnobSize_Medium, 0);
    ImGui::EndDisabled();
    ProbeReport("##calibration_measured", (std::to_string(notes) + " " + std::to_string(velocity)).c_str());

    // The warning names the previous level (levelIndex - 1), whose mean this level must exceed.
    if (CalibrationMustPlayLouder(state)) {
        const std::string& warning =
            TrFormat("calibration.velocity_must_increase", CalibrationLevelGlyph(type, state.levelIndex - 1));
        WrappedText(warning);
        ProbeReport("##calibration_louder", warning.c_str());
    }
    ImGui::Spacing();

    // Continue is enabled only when the rules accept the current capture. The same flag is passed
    // to the button as its highlight.
    const bool ready = CalibrationCanContinue(state);
    ImGui::BeginDisabled(!ready);
    const bool next = KnobButton(Tr("calibration.continue"), IconArrowRight, ready);
    ProbeReport("##calibration_continue", Tr("calibration.continue"));
    ImGui::EndDisabled();
    if (next)
        ContinueCalibration(state);
    SameLineWithSpacing();
    if (KnobButton(Tr("calibration.reset_step"), IconReset, false))
        ClearCalibrationCapture(state);
    ProbeReport("##calibration_reset_step", Tr("calibration.reset_step"));
    SameLineWithSpacing();
    // Back is disabled on the first level, where levelIndex - 1 would not exist.
    ImGui::BeginDisabled(state.levelIndex == 0);
    const bool back = KnobButton(Tr("calibration.back"), IconArrowLeft, false);
    ProbeReport("##calibration_back", Tr("calibration.back"));
    ImGui::EndDisabled();
    if (back)
        CalibrationBack(state);
    SameLineWithSpacing();
    CancelButton(state);
}

void DrawComplete(CalibrationAssistantState& state, Modifier& modifier)
{
    WrappedText(Tr("calibration.complete"));
    ImGui::Spacing();
    const bool finish = KnobButton(Tr("calibration.finish"), IconCheck, false);
    ProbeReport("##calibration_finish", Tr("calibration.finish"));
    // FinishCalibration writes the modifier's points before the popup closes.
    if (finish) {
        FinishCalibration(state, modifier);
        ImGui::CloseCurrentPopup();
    }
}

} // namespace

bool CalibrationStartOffered(const Route& route, const Modifier& modifier)
{
    return CanCalibrateModifier(route, modifier);
}

void StartCalibrationAssistant(const Route& route, const Modifier& modifier)
{
    StartCalibration(CalibrationAssistant(), route.uniqueId, modifier.uniqueId);
}

// Looks the stored routeId up in the open document. When no route matches, the calibration is
// reset instead of drawn.
void DrawCalibrationDialog()
{
    CalibrationAssistantState& state = CalibrationAssistant();
    for (Route& route : GetRoutesDocument().routes)
        if (route.uniqueId == state.routeId) {
            DrawCalibrationAssistant(route);
            return;
        }
    ResetCalibration(state);
}

void DrawCalibrationAssistant(Route& route)
{
    CalibrationAssistantState& state = CalibrationAssistant();
    // Returns without drawing unless the assistant is active and bound to this route.
    if (!state.active || state.routeId != route.uniqueId)
        return;
    // If the calibrated modifier has been removed or changed, the state is reset so a stale dialog
    // never stays open.
    Modifier* modifier = FindCalibratedModifier(state, route);
    if (!modifier) {
        ResetCalibration(state);
        return;
    }

    // The text before "###" is only the visible title. The ID comes from the route id, so the
    // modal stays the same window when the language changes.
    const std::string title = std::string(IconChartLine) + " " + Tr("popup.calibration_assistant") +
                              "###calibration_assistant_" + std::to_string(route.uniqueId);
    if (!BeginCenteredModal(title.c_str(), &state.active))
        return;
    WindowHelpIcon("calibration.assistant_help");

    // The port list is rebuilt every frame, so ports that appear or vanish show up at once.
    const std::vector<FilteredPopupItem> items = PortItems();
    switch (state.stage) {
    case CalibrationStage::Introduction:
        DrawIntroduction(state, *modifier, items);
        break;
    case CalibrationStage::Capturing:
        DrawCapturing(state, *modifier);
        break;
    case CalibrationStage::Complete:
        DrawComplete(state, *modifier);
        break;
    }
    ImGui::EndPopup();
}
