/*
 * Draws the window that edits the global scale, a set of twelve pitch classes chosen by root and
 * scale type or key by key on a keyboard. Its state lives in one lazily built static: the
 * keyboard's KeyMask, the last mask published or adopted, the root items and the two filter
 * buffers. Every edit path goes through PublishMask, which sets the low 12 bits of the key mask
 * and stores them in the routes document's atomic globalScaleMask. Each frame the window compares
 * that atomic with lastMask to pick up a change made elsewhere before the keyboard republishes.
 */
#include "ui/tools/global_scale_window.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "ui/rules/type_labels.h"
#include "core/localisation.h"
#include "engine/scales.h"
#include "model/editor_state.h"
#include "model/filtered_popup_item.h"
#include "model/routes_document.h"
#include "ui/badges.h"
#include "ui/filtered_popup.h"
#include "ui/icons.h"
#include "ui/home_layout.h"
#include "ui/imgui_compat.h"
#include "ui/knob.h"
#include "ui/labels.h"
#include "ui/mask_editors.h"
#include "ui/rules/global_scale.h"
#include "ui/rules/piano_layout.h"
#include "ui/toolbar.h"
#include "ui/window_sizes.h"

namespace {

struct GlobalScaleWindowState {
    // Starts with every bit set and the range 0..11, which matches lastMask 0xFFF, all twelve
    // pitch classes.
    KeyMask keyMask{~uint64_t{0}, ~uint64_t{0}, 0, 11};
    // Compared with the document's mask each frame; equal means the change was made here.
    uint16_t lastMask = 0xFFF;
    std::vector<FilteredPopupItem> rootItems;
    char rootFilter[kFilterBufferSize] = {};
    char typeFilter[kFilterBufferSize] = {};
};

GlobalScaleWindowState& Window()
{
    // Runs once. The items get ids 0..11 in order, so an id is also its index in rootItems.
    static GlobalScaleWindowState state = [] {
        GlobalScaleWindowState s;
        static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
        for (uint64_t i = 0; i < 12; ++i)
            s.rootItems.push_back(PopupItem(names[i], i));
        return s;
    }();
    return state;
}

// Only the low 12 bits of m0 change; higher bits are kept. For example, mask 0xAB5 leaves m0
// ending in 0xAB5, and min and max go back to 0..11.
void SetMaskBits(GlobalScaleWindowState& w, uint16_t mask)
{
    w.keyMask.min = 0;
    w.keyMask.max = 11;
    w.keyMask.m0 = (w.keyMask.m0 & ~uint64_t{0xFFF}) | (mask & 0xFFFu);
}

void PublishMask(GlobalScaleWindowState& w, uint16_t mask)
{
    // The release store pairs with the acquire loads. Setting lastMask afterwards keeps the next
    // frame from taking this window's own store for an outside change.
    SetMaskBits(w, mask);
    GetRoutesDocument().globalScaleMask.store(mask, std::memory_order_release);
    w.lastMask = mask;
}

void DrawRootPicker(EditorState& state, GlobalScaleWindowState& w)
{
    // A stored root above 11 is clamped for the caption only, so it cannot index past rootItems.
    const int shown = std::min<int>(state.globalScaleRoot, 11);
    const std::string& caption = w.rootItems[static_cast<size_t>(shown)].label;
    FilteredPopupHeader header;
    header.glyph = IconMusic;
    header.noneKey = "modifier.scale_root";
    FilteredPopup("global_scale_root", "modifier.scale_root", header, w.rootItems, w.rootFilter,
                  "common.no_matches", caption, [&](const FilteredPopupItem& item) {
                      state.globalScaleRoot = static_cast<uint8_t>(item.id);
                      // A new root rotates the current type's pattern to it.
                      PublishMask(w, RotateScalePattern(state.globalScaleType, static_cast<int>(item.id % 12)));
                  });
}

void DrawTypePicker(EditorState& state, GlobalScaleWindowState& w)
{
    const int root = state.globalScaleRoot % 12;
    const uint16_t mask = GetRoutesDocument().globalScaleMask.load(std::memory_order_acquire);
    // A negative result means no listed type produces this mask at this root, so the caption reads
    // custom.
    const int shown = ShownScaleType(mask, state.globalScaleType, root);
    const std::vector<FilteredPopupItem>& items = GetScaleTypeItems();
    const std::string caption = shown >= 0 ? items[static_cast<size_t>(shown)].label
                                           : std::string(Tr("modifier.scale_source.custom"));
    FilteredPopupHeader header;
    header.glyph = IconMusic;
    header.noneKey = "modifier.scale_type";
    FilteredPopup("global_scale_type", "modifier.scale_type", header, items, w.typeFilter, "common.no_matches",
                  caption, [&](const FilteredPopupItem& item) {
                      state.globalScaleType = static_cast<uint8_t>(item.id);
                      PublishMask(w, RotateScalePattern(static_cast<int>(item.id), root));
                  });
}

} // namespace

KeyMask& GlobalScaleKeyMask()
{
    return Window().keyMask;
}

void DrawGlobalScaleWindow()
{
    EditorState& state = GetEditorState();
    if (!state.globalScaleVisible)
        return;
    GlobalScaleWindowState& w = Window();
    // The home's place wins over the first-use size.
    SetNextWindowFirstUseSize(720.0f, 270.0f);
    const std::string title = MakeWindowTitle(IconMusic, "window.global_scale", "global_scale");
    SetNextWindowHome(WindowHome::Left, title.c_str());
    // A collapsed window returns false but still needs End.
    if (!ImGui::Begin(title.c_str(), &state.globalScaleVisible)) {
        ImGui::End();
        return;
    }
    WindowHelpIcon("window.global_scale_help");

    BeginToolbar("global_scale_toolbar");
    ToolbarItem();
    const std::string lockLabel = std::string(Tr("global_scale.lock_label")) + "##global_scale_lock";
    if (KnobButton(lockLabel.c_str(), state.globalScaleLocked ? IconLock : IconUnlock, state.globalScaleLocked))
        state.globalScaleLocked = !state.globalScaleLocked;
    ItemTooltip(Tr(state.globalScaleLocked ? "global_scale.locked" : "global_scale.unlocked"));

    ToolbarItem();
    DrawRootPicker(state, w);
    // Stored every frame after the picker, not only when it changes.
    GlobalScaleRoot.store(state.globalScaleRoot, std::memory_order_release);
    ToolbarItem();
    DrawTypePicker(state, w);
    EndToolbar();

    // A routes file or an undo step changed the scale.
    const uint16_t current = GetRoutesDocument().globalScaleMask.load(std::memory_order_acquire);
    // Only the keyboard and lastMask take the new mask; the store at 513 then republishes the same
    // value instead of overwriting it.
    if (current != w.lastMask) {
        SetMaskBits(w, current);
        w.lastMask = current;
    }

    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    // Read before the child begins, so it measures the toolbar and separator rows.
    const float contentTop = HomeMinimumTop();
    ImGui::BeginChild("GlobalScaleContent", ImVec2(0, 0), false, ImGuiWindowFlags_NoBackground);
    // The keys are as tall as a share of the width they get, so the window
    // needs more height where it is wider: the layout is told how much, and
    // gives the whole keyboard its height at whatever width it weighs.
    NoteCurrentWindowPartAsTallAsWide(kPianoHeightPerWidth);
    // Display route -2 matches no route: nothing is lit.
    KeyMaskKeyboard(&w.keyMask, ~uint64_t{0} - 1, true, true, 48, 83, true, state.globalScaleRoot % 12);
    // The keyboard is the last item, so its rectangle gives the keys' top relative to the window.
    const float keysTop = ImGui::GetItemRectMin().y - ImGui::GetWindowPos().y;
    // Publishes every frame whatever the keyboard holds, whether the keys were clicked or the mask
    // was just adopted above.
    PublishMask(w, static_cast<uint16_t>(w.keyMask.m0 & 0xFFFu));
    ImGui::EndChild();
    // The window needs its toolbar, the row above the keys and the keys.
    SetCurrentWindowHomeMinimumBelow(contentTop, keysTop + ImGui::GetStyle().ItemSpacing.y);
    ImGui::End();
}
