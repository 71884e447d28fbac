/*
 * Draws the settings panels for transpose, channel, scale and Lua script modifiers, each reading
 * its modifier into shown values, letting knobs or a text box change them and writing clamped
 * values back in the same frame. Every Lua panel shares one test state: an edit records the
 * modifier's unique id and the clock time and marks a test pending. LuaTestLine, run right after
 * in the same panel, calls TestLuaModifier once the script has rested half a second and shows the
 * result or the error. The clock sits behind a replaceable function so the wait can be driven
 * without real time passing.
 */
#include "ui/editors/modifier_panels.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "core/localisation.h"
#include "model/int_format.h"
#include "model/theme_palette.h"
#include "ui/editors/scale_controls.h"
#include "ui/frame_requests.h"
#include "ui/icons.h"
#include "ui/imgui_compat.h"
#include "ui/knob.h"
#include "ui/knob_grid.h"
#include "ui/text_wrap.h"
#include "ui/theme.h"
#include "ui/ui_probe.h"

namespace {

constexpr size_t kScriptBufferSize = 32769;             // 32768 characters and the terminator
// The comparison is strict, so a test runs on the first frame at least 500,000,000 ns after the
// last edit.
constexpr int64_t kTestDelayNs = 499'999'999;           // run when more than this has passed

constexpr const char* kLuaHelpers = "isBlackKey(note)           -- boolean\n"
                                    "isWhiteKey(note)           -- boolean\n"
                                    "toNoteString(note)         -- e.g. C3\n"
                                    "pitchClass(note)           -- 0 to 11\n"
                                    "noteOctave(note)           -- octave\n"
                                    "midiNoteToFrequency(note)  -- Hz";

void PushMonospace()
{
    if (ImFont* mono = MonospaceFont())
        ImGui::PushFont(mono);
}

void PopMonospace()
{
    // Pops only when a monospace font exists, mirroring PushMonospace, so the pair stays balanced
    // as long as MonospaceFont answers the same between the two calls.
    if (MonospaceFont())
        ImGui::PopFont();
}

// Begins the panel's property table; false when there is nothing to draw.
bool BeginPanelTable()
{
    return BeginPropertyTable("PropertiesAfterKeyboardControls", 0);
}

void EndPanelTable()
{
    // Closes the table and pops one style variable; call it only after BeginPanelTable returned
    // true, as both panels here do.
    ImGui::EndTable();
    ImGui::PopStyleVar();
}

void LuaHelpersButton()
{
    ImGui::PushID("lua_helpers");
    CompactKnobButton("##lua_helpers_button", IconHelp, false);
    // AllowWhenDisabled keeps the help tooltip available when the button sits inside a disabled
    // block.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::BeginTooltip();
        ImGui::TextUnformatted(Tr("modifier.lua_helpers_title"));
        ImGui::Spacing();
        ImGui::Separator();
        ImGui::Spacing();
        PushMonospace();
        ImGui::TextUnformatted(kLuaHelpers);
        PopMonospace();
        ImGui::EndTooltip();
        ProbeReportTooltip(kLuaHelpers);
    }
    ImGui::PopID();
}

// The result line under the script edited last.
void LuaTestLine(const Modifier& modifier)
{
    LuaTestState& state = GetLuaTestState();
    // The state follows one script at a time; panels of other modifiers draw no result line.
    if (!state.hasTarget || state.targetModifierId != modifier.uniqueId)
        return;
    // Runs the test at most once per edit: pending is cleared here and set again only by the next
    // change in DrawLuaScriptPanel.
    if (state.pending && LuaTestClock()() - state.editTimeNs > kTestDelayNs) {
        state.resultOk = TestLuaModifier(modifier.luaScript, state.result, state.message);
        state.pending = false;
        state.hasResult = true;
        ++state.runCount;
    }
    PushMonospace();
    std::string text;
    if (state.pending) {
        RequestNextFrame(); // the test runs once the script has rested
        text = Tr("modifier.lua_test_pending");
        ImGui::PushStyleColor(ImGuiCol_Text, PaletteColor(ThemeColor_Warning));
        WrappedText(text);
        ImGui::PopStyleColor();
    } else if (state.hasResult && state.resultOk) {
        const LuaTestResult& r = state.result;
        text = TrFormat("modifier.lua_test_result", int(r.noteOnNote), r.noteOnVelocity, int(r.noteOnChannel),
                        int(r.ccNumber), r.ccValue, int(r.ccChannel), int(r.aftertouchNote), r.aftertouchPressure,
                        int(r.aftertouchChannel));
        ImGui::PushStyleColor(ImGuiCol_Text, PaletteColor(ThemeColor_Success));
        WrappedText(text);
        ImGui::PopStyleColor();
    } else if (state.hasResult) {
        text = state.message;
        NoteTextGlyphs(text); // Lua quotes the script's own characters
        ImGui::PushStyleColor(ImGuiCol_Text, PaletteColor(ThemeColor_Error));
        ImGui::TextUnformatted(text.c_str());
        ImGui::PopStyleColor();
    }
    PopMonospace();
    // A state with neither a pending test nor a result draws and reports nothing.
    if (!text.empty())
        ProbeReport("##lua_test_line", text.c_str());
}

} // namespace

LuaTestState& GetLuaTestState()
{
    // One state for the whole UI: editing a second script moves the target and drops the first
    // one's result.
    static LuaTestState state;
    return state;
}

std::function<int64_t()>& LuaTestClock()
{
    // The default reads the steady clock, which never goes backwards, so the elapsed time in
    // LuaTestLine is never negative.
    static std::function<int64_t()> clock = [] {
        return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
    };
    return clock;
}

TransposeShown ShownTranspose(int8_t stored)
{
    // Lifts -128 to -127 to fit the knob's range; integer division truncates towards zero, so -13
    // gives -1 octave and 25 gives 2.
    const int semitones = std::max<int>(stored, -127);
    return {semitones, semitones / 12};
}

void DrawTransposePanel(Modifier& modifier)
{
    TransposeShown shown = ShownTranspose(modifier.transpose);
    const char* caption = Tr("modifier.group.transpose");
    const int counts[1] = {2};
    const KnobGrid grid = ComputeKnobGrid(1, 2, &caption, 1, counts, 1);
    DrawKnobGridCaption(grid, 0, caption);
    KnobGridCell(grid, 0, 0, 2);
    KnobInt(Tr("modifier.transpose_semitones"), &shown.semitones, -127, 127,
            CheckedIntPrintfFormat(Tr("modifier.transpose_semitones_format")), KnobSize_Large, 0, false,
            grid.cellWidth, "modifier.transpose_semitones_tooltip");
    KnobGridCell(grid, 0, 1, 2);
    // Turning the octave knob replaces the semitones with whole octaves, e.g. 3 gives 36; after a
    // semitone change the next frame derives the octaves again from the stored value.
    if (KnobInt(Tr("modifier.transpose_octaves"), &shown.octaves, -10, 10,
                CheckedIntPrintfFormat(Tr("modifier.transpose_octaves_format")), KnobSize_Large, 0, true,
                grid.cellWidth))
        shown.semitones = shown.octaves * 12;
    EndKnobGrid(grid);
    // The octave path stays within ±120, so the clamp guards the semitone value before narrowing
    // to int8_t.
    modifier.transpose = static_cast<int8_t>(std::clamp(shown.semitones, -127, 127));
}

void DrawChannelPanel(Modifier& modifier)
{
    // Stored 0-based, shown 1-based: stored 3 shows 4, and any stored value above 15 shows as 16.
    int channel = std::min(modifier.channelOut + 1, 16);
    const char* caption = Tr("modifier.group.channel");
    const KnobGrid grid = ComputeKnobGrid(1, 2, &caption, 1, nullptr, 0);
    DrawKnobGridCaption(grid, 0, caption);
    KnobGridCell(grid, 0, 0, 1);
    KnobInt(Tr("modifier.output_channel"), &channel, 1, 16, "%d", KnobSize_Large, 1, false, grid.cellWidth,
            "modifier.output_channel_tooltip");
    EndKnobGrid(grid);
    // Back to 0-based, e.g. a shown 16 stores 15.
    modifier.channelOut = static_cast<uint8_t>(std::clamp(channel, 1, 16) - 1);
}

void DrawScalePanel(Modifier& modifier, bool allowGlobalScale)
{
    if (!BeginPanelTable())
        return;
    ImGui::Spacing();
    DrawScaleControls(&modifier.scaleUsesGlobal, &modifier.scaleRoot, &modifier.scaleType,
                      &modifier.scaleSnappingMode, allowGlobalScale, "modifier_");
    EndPanelTable();
}

void DrawLuaScriptPanel(Modifier& modifier)
{
    if (!BeginPanelTable())
        return;
    // Filled afresh every frame: the modifier is the only copy of the text.
    static std::vector<char> buffer(kScriptBufferSize);
    // memcpy copies no terminator, so clearing the whole buffer first is what ends the string
    // after the copied text.
    std::fill(buffer.begin(), buffer.end(), '\0');
    // A script longer than 32768 characters shows only its first 32768.
    const size_t length = std::min(modifier.luaScript.size(), kScriptBufferSize - 1);
    std::memcpy(buffer.data(), modifier.luaScript.data(), length);
    // Comments and strings in any script the shipped fonts have.
    NoteTextGlyphs(modifier.luaScript);

    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    PropertyLabel("modifier.lua_script");
    ImGui::SameLine();
    LuaHelpersButton();

    ImGui::TableNextColumn();
    ImGui::PushStyleColor(ImGuiCol_FrameBg, PaletteColor(ThemeColor_WindowBackground));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, PaletteColor(ThemeColor_SurfaceHovered));
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, PaletteColor(ThemeColor_SurfaceActive));
    ImGui::PushStyleColor(ImGuiCol_Border, PaletteColor(ThemeColor_Frame));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 4.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    // Scales a 180-pixel box at a 16-pixel font with the font size, e.g. a 20-pixel font gives
    // 225.
    const float height = ImGui::GetFontSize() * 180.0f / 16.0f;
    PushMonospace();
    // AllowTabInput makes Tab type a tab character instead of moving focus.
    const bool changed = ImGui::InputTextMultiline("##lua_script", buffer.data(), kScriptBufferSize,
                                                   ImVec2(-FLT_MIN, height), ImGuiInputTextFlags_AllowTabInput);
    ProbeReport("##lua_script", "");
    PopMonospace();
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(4);

    // Every change restarts the wait: the edit time moves forward and any earlier result is
    // cleared, so steady typing keeps the test pending.
    if (changed) {
        // The assignment stops at the first zero byte in the buffer.
        modifier.luaScript = buffer.data();
        LuaTestState& state = GetLuaTestState();
        state.hasTarget = true;
        state.targetModifierId = modifier.uniqueId;
        state.editTimeNs = LuaTestClock()();
        state.pending = true;
        state.hasResult = false;
    }
    // Called after the change is recorded, so the same frame already shows the pending notice.
    LuaTestLine(modifier);
    EndPanelTable();
}
