/*
 * Draws the on-screen keyboard window: a sideways-scrolling row of controls above a line naming
 * the sounding chord and a playable piano keyboard. All settings live in EditorState. They are
 * clamped each frame before the knobs read them, then packed into PianoKeyboardArgs for
 * DrawPianoKeyboard. The control row's size is measured after it is drawn and kept in ImGui's
 * window storage, so the next frame can reserve its height. Whenever the window is hidden or
 * closed, held and latched notes are released so nothing keeps sounding.
 */
#include "ui/tools/onscreen_keyboard_window.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <array>
#include <vector>

#include "core/localisation.h"
#include "engine/midi_message.h"
#include "model/editor_state.h"
#include "model/filtered_popup_item.h"
#include "model/routes_document.h"
#include "ui/badges.h"
#include "ui/filtered_popup.h"
#include "ui/frame_requests.h"
#include "ui/icons.h"
#include "ui/home_layout.h"
#include "ui/imgui_compat.h"
#include "ui/knob.h"
#include "ui/labels.h"
#include "ui/main_window_state.h"
#include "ui/piano_keyboard.h"
#include "ui/rules/piano_layout.h"
#include "ui/rules/chord_names.h"
#include "ui/theme.h"
#include "ui/toolbar.h"
#include "ui/ui_probe.h"
#include "ui/window_sizes.h"

namespace {

// Route sentinels sit at the top of the 64-bit range: all ones minus one means no visualisation
// and all ones means every route, as BuildChordText expects. Playback has its own pair, all ones
// for none and 0 for the built-in piano, kept in a separate setting.
constexpr uint64_t kNoVisualization = ~uint64_t{0} - 1;
constexpr uint64_t kEveryRoute = ~uint64_t{0};
constexpr uint64_t kNoPlayback = ~uint64_t{0};
constexpr uint64_t kPianoPlayback = 0;
// White keys stay at least this high (at a 16 px font), playable by mouse.
constexpr float kMinKeyHeight = 60.0f;
// and this wide, in pixels.
constexpr float kMinWhiteKeyWidth = 18.0f;

struct KeyboardWindowState {
    std::vector<FilteredPopupItem> routeItems;
    bool routeItemsBuilt = false;
    // The routes hash the list was last built for; a different hash on a later call rebuilds it.
    uint64_t routeItemsHash = 0;
    char routeFilter[kFilterBufferSize] = {};
    char playbackFilter[kFilterBufferSize] = {};
};

KeyboardWindowState& Window()
{
    static KeyboardWindowState state;
    return state;
}

uint64_t SteadyMs()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

std::string WithId(const char* key, const char* id)
{
    return std::string(Tr(key)) + id;
}

void RefreshRouteItems(KeyboardWindowState& w, uint64_t routesHash)
{
    // With an unchanged hash the route entries are reused and only the two fixed labels are
    // re-translated, so a language change still shows. The size check keeps indices 0 and 1 in
    // range.
    if (w.routeItemsBuilt && w.routeItemsHash == routesHash && w.routeItems.size() >= 2) {
        w.routeItems[0].label = Tr("keyboard.no_visualization");
        w.routeItems[1].label = Tr("visualizer.all_routes");
        return;
    }
    w.routeItems.clear();
    // The two fixed entries come first, in this order, which the fast path above relies on.
    w.routeItems.push_back(PopupItem(Tr("keyboard.no_visualization"), kNoVisualization));
    w.routeItems.push_back(PopupItem(Tr("visualizer.all_routes"), kEveryRoute));
    for (const Route& route : GetRoutesDocument().routes)
        w.routeItems.push_back(PopupItem(route.name, route.uniqueId));
    w.routeItemsBuilt = true;
    w.routeItemsHash = routesHash;
}

void DrawPlaybackChoice(EditorState& state, KeyboardWindowState& w)
{
    const std::array<FilteredPopupItem, 2> items = {PopupItem(Tr("keyboard.playback.none"), kNoPlayback),
                                                    PopupItem(Tr("keyboard.playback.piano"), kPianoPlayback)};
    // Only id 0 counts as the piano; any other stored id shows as no playback, and the glyph keeps
    // its plain colour.
    const bool piano = state.onscreenKeyboardPlaybackUniqueId == kPianoPlayback;
    const ImVec4 accent = PaletteColor(ThemeColor_Accent);
    FilteredPopupHeader header;
    header.kind = FilteredPopupHeader::KnobButtonHeader;
    header.glyph = IconVolume;
    header.noneKey = "keyboard.playback.tooltip";
    header.glyphColor = piano ? &accent : nullptr;
    const std::string current = piano ? items[1].label : items[0].label;
    FilteredPopup("keyboard_playback", "keyboard.playback.tooltip", header, items, w.playbackFilter,
                  "common.no_matches", current,
                  [&](const FilteredPopupItem& item) { state.onscreenKeyboardPlaybackUniqueId = item.id; });
}

void ResetKeyboardSettings(EditorState& state)
{
    // Notes are released first, so nothing held or latched stays sounding once latch is switched
    // off.
    ReleaseOnscreenNotes();
    state.onscreenKeyboardPlaybackUniqueId = kNoPlayback;
    state.onscreenKeyboardVisualizationRouteUniqueId = kNoVisualization;
    state.onscreenKeyboardLatch = false;
    state.onscreenKeyboardVelocity = 100;
    state.onscreenKeyboardRandomVelocityMin = 0;
    state.onscreenKeyboardRandomVelocityMax = 0;
    state.onscreenKeyboardChannel = 1;
    state.onscreenKeyboardTranspose = 0;
    state.onscreenKeyboardFirstNote = 21;
    state.onscreenKeyboardLastNote = 108;
}

// Values from editor.json may lie outside the knobs' ranges.
void ClampKeyboardSettings(EditorState& state)
{
    state.onscreenKeyboardVelocity = std::clamp(state.onscreenKeyboardVelocity, 1, 127);
    state.onscreenKeyboardChannel = std::clamp(state.onscreenKeyboardChannel, 1, 16);
    state.onscreenKeyboardTranspose = std::clamp(state.onscreenKeyboardTranspose, -24, 24);
    state.onscreenKeyboardFirstNote = std::clamp(state.onscreenKeyboardFirstNote, 0, 127);
    // The last note is clamped after the first and against it, so the range never inverts: first
    // 60 with last 40 leaves last at 60.
    state.onscreenKeyboardLastNote = std::clamp(state.onscreenKeyboardLastNote, state.onscreenKeyboardFirstNote, 127);
}

// The controls keep one row above the keys and scroll sideways where the
// window is narrow, so they never push the keys out of view. The row's
// size is that of the last frame's controls; the scroll bar's room is kept
// only where the row is wider than the window.
ImGuiID ControlsHeightKey()
{
    return ImGui::GetID("##keyboard_controls_height");
}

ImGuiID ControlsWidthKey()
{
    return ImGui::GetID("##keyboard_controls_width");
}

void BeginKeyboardControls()
{
    const ImGuiStorage* storage = ImGui::GetStateStorage();
    // Until a row has been measured, the height guess is five font sizes.
    const float rowHeight = storage->GetFloat(ControlsHeightKey(), 5.0f * ImGui::GetFontSize());
    const bool scrolls = RowScrolls(storage->GetFloat(ControlsWidthKey(), FLT_MAX), ImGui::GetContentRegionAvail().x);
    const float height =
        rowHeight + (scrolls ? ImGui::GetStyle().ScrollbarSize : 0.0f) + ImGui::GetStyle().ItemSpacing.y;
    ImGui::BeginChild("##keyboard_controls", ImVec2(0.0f, height), false,
                      ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoBackground);
}

void EndKeyboardControls()
{
    // Read before EndChild, while the last item is still the toolbar's group, so EndToolbar must
    // run before this.
    const ImVec2 row = ImGui::GetItemRectSize(); // the toolbar's group
    ImGui::EndChild();
    ImGuiStorage* storage = ImGui::GetStateStorage();
    // The stored size changes only when either side moved by a whole pixel or more; 80 to 80.4 is
    // ignored. The -1 default makes the first frame always store a size. A change asks for another
    // frame, so the new reserve shows without waiting for input.
    if (std::fabs(storage->GetFloat(ControlsHeightKey(), -1.0f) - row.y) >= 1.0f ||
        std::fabs(storage->GetFloat(ControlsWidthKey(), -1.0f) - row.x) >= 1.0f) {
        storage->SetFloat(ControlsHeightKey(), row.y);
        storage->SetFloat(ControlsWidthKey(), row.x);
        RequestNextFrame();
    }
    // The window needs the scroll bar's room where it is narrower than the
    // row: the layout asks at each width, whatever the width now.
    NoteCurrentWindowScrollingRow(storage->GetFloat(ControlsWidthKey()), ImGui::GetStyle().ScrollbarSize);
}

void DrawKnobs(EditorState& state)
{
    ClampKeyboardSettings(state);
    // The random-velocity pair is clamped to ±64 and put in order: a stored min 10 and max -5 give
    // low -5 and high 10. The state is written back only when the knob moves, but the keyboard
    // gets the ordered pair every frame.
    int low = std::clamp(state.onscreenKeyboardRandomVelocityMin, -64, 64);
    int high = std::clamp(state.onscreenKeyboardRandomVelocityMax, -64, 64);
    if (high < low)
        std::swap(low, high);

    ToolbarItem();
    KnobInt(WithId("modifier.velocity", "##keyboard_velocity").c_str(), &state.onscreenKeyboardVelocity, 1, 127,
            Tr("keyboard.velocity_format"), KnobSize_Medium, 100);
    ToolbarItem();
    if (BipolarKnob(WithId("keyboard.random_velocity_label", "##keyboard_random_velocity").c_str(), &low, &high, -64,
                    64, "%+d..%+d", "keyboard.random_velocity_tooltip", 0.0f,
                    Tr("processor.humanize.minimum_label"), Tr("processor.humanize.maximum_label"),
                    KnobSize_Medium)) {
        state.onscreenKeyboardRandomVelocityMin = low;
        state.onscreenKeyboardRandomVelocityMax = high;
    }
    ToolbarItem();
    KnobInt(WithId("keyboard.channel", "##keyboard_channel").c_str(), &state.onscreenKeyboardChannel, 1, 16, "%d",
            KnobSize_Medium, 1);
    ToolbarItem();
    KnobInt(WithId("keyboard.transpose", "##keyboard_transpose").c_str(), &state.onscreenKeyboardTranspose, -24, 24,
            Tr("keyboard.transpose_format"), KnobSize_Medium, 0);

    const NoteNameTable& names = GetNoteNames();
    std::array<const char*, 128> nameTexts{};
    for (size_t i = 0; i < names.size(); ++i)
        nameTexts[i] = names[i].data();
    const int first = state.onscreenKeyboardFirstNote;
    const int last = state.onscreenKeyboardLastNote;
    ToolbarItem();
    int startIndex = first;
    // The start combo lists notes 0 to last (last + 1 items), so the start cannot pass the end.
    // Its reset value is note 21, or last if that is lower.
    if (KnobCombo(WithId("keyboard.range_start_label", "##keyboard_range_start").c_str(), &startIndex,
                  nameTexts.data(), last + 1, KnobSize_Medium, std::min(last, 21)))
        state.onscreenKeyboardFirstNote = std::clamp(startIndex, 0, last);
    const int newFirst = state.onscreenKeyboardFirstNote;
    ToolbarItem();
    // The end combo's list begins at the new first note, so its index is relative: with first 21
    // and last 108 it is 87, and picking index k sets last to first + k.
    int endIndex = last - newFirst;
    if (KnobCombo(WithId("keyboard.range_end_label", "##keyboard_range_end").c_str(), &endIndex,
                  nameTexts.data() + newFirst, 128 - newFirst, KnobSize_Medium,
                  std::min(std::max(108 - newFirst, 0), 127 - newFirst)))
        state.onscreenKeyboardLastNote = std::clamp(newFirst + endIndex, newFirst, 127);
    // This closes the row opened by BeginToolbarRow in DrawOnscreenKeyboardWindow, before the
    // controls' child window ends.
    EndToolbar();
    EndKeyboardControls();

    PianoKeyboardArgs args;
    args.displayRouteId = state.onscreenKeyboardVisualizationRouteUniqueId;
    args.playable = true;
    args.velocity = state.onscreenKeyboardVelocity;
    args.randomA = low;
    args.randomB = high;
    args.channel = state.onscreenKeyboardChannel - 1;
    args.firstNote = static_cast<uint8_t>(state.onscreenKeyboardFirstNote);
    args.lastNote = static_cast<uint8_t>(state.onscreenKeyboardLastNote);
    args.transpose = state.onscreenKeyboardTranspose;
    args.latch = state.onscreenKeyboardLatch;

    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    // The window needs its toolbar, the chord and keys kMinKeyHeight high
    // with white keys kMinWhiteKeyWidth wide.
    const ImGuiStyle& style = ImGui::GetStyle();
    // The minimum key height scales with the font, e.g. 75 px at a 20 px font. The minimum width
    // allows 18 px for each white key, so 52 white keys need 936 px plus both paddings.
    SetCurrentWindowHomeMinimum(ImGui::GetCursorPosY() + ImGui::GetTextLineHeightWithSpacing() +
                                    kMinKeyHeight * ImGui::GetFontSize() / 16.0f + style.WindowPadding.y + 2.0f,
                                WhiteKeyCount(args.firstNote, args.lastNote) * kMinWhiteKeyWidth +
                                    2 * style.WindowPadding.x);
    ImGui::BeginChild("KeyboardContent", ImVec2(0, 0), false, ImGuiWindowFlags_NoBackground);
    const std::span<const KeyboardDisplayNote> sounding = SoundingNotes();
    const std::string chord = BuildChordText(sounding, state.onscreenKeyboardVisualizationRouteUniqueId);
    const float textWidth = ImGui::CalcTextSize(chord.c_str()).x;
    // Centred by moving the cursor half the spare width; text wider than the region starts at the
    // left edge instead of at a negative offset.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (ImGui::GetContentRegionAvail().x - textWidth) / 2));
    ImGui::TextUnformatted(chord.c_str());
    ProbeReport("##keyboard_chord", chord.c_str());
    // The keys fit the window's region, also in a low program window.
    args.maxHeight = ImGui::GetContentRegionAvail().y;
    DrawPianoKeyboard(args, sounding, SteadyMs());
    ImGui::EndChild();
}

} // namespace

std::string BuildChordText(std::span<const KeyboardDisplayNote> notes, uint64_t routeId)
{
    const std::vector<uint8_t> held = CollectHeldNotes(notes, routeId);
    if (held.empty())
        return Tr("keyboard.no_chord");
    // An empty name means the held notes form no known chord, so they are listed by name instead.
    const std::string chord = NameChord(held);
    if (!chord.empty())
        return TrFormat("keyboard.current_chord", chord);
    return TrFormat("keyboard.current_notes", ListNoteNames(held));
}

void ReleaseOnscreenNotes()
{
    ReleasePianoMouseNote();
    ReleasePianoLatchedNotes();
}

void DrawOnscreenKeyboardWindow(uint64_t routesHash)
{
    EditorState& state = GetEditorState();
    // Releasing on every hidden frame means that closing the window, by any path, ends its notes.
    if (!state.keyboardVisible) {
        ReleaseOnscreenNotes();
        return;
    }
    KeyboardWindowState& w = Window();
    // The home's place wins over the first-use size.
    SetNextWindowFirstUseSize(1280.0f, 260.0f);
    const std::string title = MakeWindowTitle(IconMusic, "window.keyboard", "onscreen_keyboard");
    SetNextWindowHome(WindowHome::Bottom, title.c_str());
    const bool drawn = ImGui::Begin(title.c_str(), &state.keyboardVisible);
    // The close button clears keyboardVisible inside Begin, so the flag is checked again on the
    // frame it is pressed.
    if (!drawn || !state.keyboardVisible) {
        ImGui::End();
        ReleaseOnscreenNotes();
        return;
    }
    WindowHelpIcon("window.keyboard_help");

    RefreshRouteItems(w, routesHash);
    BeginKeyboardControls();
    BeginToolbarRow("keyboard_toolbar");
    ToolbarItem();
    FilteredCombo("keyboard_visualization_route", "keyboard.select_route", w.routeFilter, w.routeItems,
                  "common.no_matches", &state.onscreenKeyboardVisualizationRouteUniqueId, kNoVisualization,
                  "keyboard.no_visualization");
    ToolbarItem();
    DrawPlaybackChoice(state, w);

    ToolbarItem();
    if (KnobButton(WithId("keyboard.reset_label", "##keyboard_reset").c_str(), IconReset, false))
        ResetKeyboardSettings(state);
    ItemTooltip(Tr("keyboard.reset_tooltip"));
    ToolbarItem();
    // Switching latch on drops the note under the mouse, and switching it off drops the latched
    // notes, so no note survives the change of mode.
    if (KnobButton(WithId("keyboard.latch", "##keyboard_latch").c_str(), IconMagnet, state.onscreenKeyboardLatch)) {
        state.onscreenKeyboardLatch = !state.onscreenKeyboardLatch;
        if (state.onscreenKeyboardLatch)
            ReleasePianoMouseNote();
        else
            ReleasePianoLatchedNotes();
    }
    ItemTooltip(Tr("keyboard.latch_tooltip"));

    DrawKnobs(state);
    ImGui::End();
    if (!state.keyboardVisible)
        ReleaseOnscreenNotes();
}
