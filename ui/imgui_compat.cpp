// The one file that uses Dear ImGui's internals (imgui_internal.h of 1.86).
#include "ui/imgui_compat.h"

#include <imgui_internal.h>

#include <SDL.h>

#include <functional>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ui/frame_requests.h"
#include "ui/rules/window_names.h"
#include "ui/text_wrap.h"
#include "ui/ui_probe.h"

// The internals below are those of this one version.
static_assert(IMGUI_VERSION_NUM == 18600, "imgui_compat.cpp is written against Dear ImGui 1.86's internals");

// [SECTION] Window internals the layout uses

void CurrentWorkRect(ImVec2& min, ImVec2& max)
{
    // The cast reaches the internal viewport type, whose build work rect shrinks as menu bars
    // begin during this frame.
    ImRect work = static_cast<ImGuiViewportP*>(ImGui::GetMainViewport())->GetBuildWorkRect();
    min = work.Min;
    max = work.Max;
}

uint32_t WindowIdOfName(const char* name)
{
    // The library's string hash restarts at "###", so titles sharing a "###id" map to one id, as
    // the library's own window ids do.
    return ImHashStr(name);
}

uint32_t CurrentWindowId()
{
    return ImGui::GetCurrentWindow()->ID;
}

uint32_t CurrentRootWindowId()
{
    return ImGui::GetCurrentWindow()->RootWindow->ID;
}

float CurrentRootWindowWidth()
{
    return ImGui::GetCurrentWindow()->RootWindow->Size.x;
}

float CurrentWindowScrollbarWidth()
{
    return ImGui::GetCurrentWindow()->ScrollbarSizes.x;
}

bool FindLiveWindow(uint32_t id, WindowPlacement& out)
{
    const ImGuiWindow* window = ImGui::FindWindowByID(id);
    if (!window)
        return false;
    // SizeFull keeps the expanded size even for a collapsed window; WasActive tells whether the
    // window was begun in the previous frame.
    out = {window->Pos, window->SizeFull, window->WasActive};
    return true;
}

bool FindSavedWindow(uint32_t id, WindowPlacement& out)
{
    const ImGuiWindowSettings* settings = ImGui::FindWindowSettings(id);
    if (!settings)
        return false;
    // Settings hold short integers, widened here; saved settings say nothing of drawing.
    out = {ImVec2(settings->Pos.x, settings->Pos.y), ImVec2(settings->Size.x, settings->Size.y), false};
    return true;
}

bool WindowBeingMoved(uint32_t id)
{
    const ImGuiContext& g = *GImGui;
    // MovingWindow can be the grabbed child window, so its root is compared.
    return g.MovingWindow && g.MovingWindow->RootWindow->ID == id;
}

void MoveNextWindowAndItsGrab(ImVec2 pos, ImVec2 size)
{
    ImGuiContext& g = *GImGui;
    // Example: pointer at (300,120) and pos (200,100) give a grab offset of (100,20), so the
    // library's drag puts the window at pointer minus offset, which is pos, rather than back where
    // it was grabbed.
    ImGui::SetNextWindowPos(pos, ImGuiCond_Always);
    ImGui::SetNextWindowSize(size, ImGuiCond_Always);
    // The library moves a dragged window to the pointer less the offset
    // where it was grabbed.
    if (g.MovingWindow)
        g.ActiveIdClickOffset = ImVec2(g.IO.MousePos.x - pos.x, g.IO.MousePos.y - pos.y);
}

void CapNextWindowMinimumSize(ImVec2 size)
{
    ImGuiNextWindowData& next = GImGui->NextWindowData;
    // Each minimum axis is only lowered: min (400,300) with size (350,500) becomes (350,300).
    if (next.Flags & ImGuiNextWindowDataFlags_HasSizeConstraint) {
        next.SizeConstraintRect.Min.x = ImMin(next.SizeConstraintRect.Min.x, size.x);
        next.SizeConstraintRect.Min.y = ImMin(next.SizeConstraintRect.Min.y, size.y);
    }
}

void DropNextWindowSizeConstraint()
{
    GImGui->NextWindowData.Flags &= ~ImGuiNextWindowDataFlags_HasSizeConstraint;
}

bool NextWindowFocusAsked()
{
    return (GImGui->NextWindowData.Flags & ImGuiNextWindowDataFlags_HasFocus) != 0;
}

void HideWindowContents(uint32_t id)
{
    // While this count is above 0 the library hides the window and skips its items, counting down
    // as it begins; it shows again unless this is repeated.
    if (ImGuiWindow* window = ImGui::FindWindowByID(id))
        window->HiddenFramesCanSkipItems = 2;
}

void LeaveWindowOutOfThisFrame(uint32_t id)
{
    // Rendering leaves out a hidden window; the next Begin works it out anew.
    if (ImGuiWindow* window = ImGui::FindWindowByID(id); window && window->Active)
        window->Hidden = true;
}

bool HideNextWindowThisFrame(uint32_t id)
{
    ImGuiWindow* window = ImGui::FindWindowByID(id);
    if (!window)
        return false;
    // Counted down as the window begins.
    window->HiddenFramesCannotSkipItems = ImMax<ImS8>(window->HiddenFramesCannotSkipItems, 2);
    return true;
}

void ShowAndFocusWindow(uint32_t id)
{
    if (ImGuiWindow* window = ImGui::FindWindowByID(id)) {
        // Clearing the count lets the next Begin show the window; FocusWindow brings it forward
        // unless KeepWindowsBehind flagged it.
        window->HiddenFramesCanSkipItems = 0;
        ImGui::FocusWindow(window);
    }
}

void KeepWindowsBehind(const std::function<bool(uint32_t)>& behind, const std::function<bool(uint32_t)>& inFront)
{
    ImGuiContext& g = *GImGui;
    // The library focuses a window clicked on its empty part when the frame
    // ends, which would bring it forward after this.
    for (ImGuiWindow* w : g.Windows)
        if (w->Active && behind(w->ID))
            w->Flags |= ImGuiWindowFlags_NoBringToFrontOnFocus;
    // g.Windows runs back to front, so this finds the backmost active window inFront names.
    int firstInFront = -1;
    for (int i = 0; i < g.Windows.Size && firstInFront < 0; ++i)
        if (g.Windows[i]->Active && inFront(g.Windows[i]->ID))
            firstInFront = i;
    if (firstInFront < 0)
        return;
    // Those in front of it go to the back, the front one first, so that
    // they keep their order among themselves.
    std::vector<ImGuiWindow*> moved;
    // Example: [B1, A, F, B2, B3] with F in front: moved is [B3, B2], and sending each to the back
    // gives [B2, B3, B1, A, F], behind every other window too.
    for (int i = g.Windows.Size - 1; i > firstInFront; --i)
        if (g.Windows[i]->Active && behind(g.Windows[i]->ID))
            moved.push_back(g.Windows[i]);
    for (ImGuiWindow* w : moved)
        ImGui::BringWindowToDisplayBack(w);
}

bool ClickedInWindowRect(uint32_t id, ImVec2 min, ImVec2 max)
{
    ImGuiContext& g = *GImGui;
    // MouseClicked holds only in the frame the button went down and MouseClickedPos is where; the
    // root compare admits child windows, and the popup query matches any open popup.
    return g.IO.MouseClicked[0] && g.HoveredWindow && g.HoveredWindow->RootWindow->ID == id &&
           ImRect(min, max).Contains(g.IO.MouseClickedPos[0]) &&
           !ImGui::IsPopupOpen(ImGuiID(0), ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
}

void MarkUiIniDirty()
{
    ImGui::MarkIniSettingsDirty();
}

namespace {

void* IniReadOpen(ImGuiContext*, ImGuiSettingsHandler* handler, const char* name)
{
    // Returning the handler as the entry makes the library pass this section's lines to
    // IniReadLine; nullptr makes it skip them.
    const auto* hooks = static_cast<const IniSectionHandler*>(handler->UserData);
    return hooks->open(name) ? handler : nullptr;
}

void IniReadLine(ImGuiContext*, ImGuiSettingsHandler* handler, void*, const char* line)
{
    // No section name arrives here, so the line hook relies on what open last accepted.
    static_cast<const IniSectionHandler*>(handler->UserData)->line(line);
}

void IniWriteAll(ImGuiContext*, ImGuiSettingsHandler* handler, ImGuiTextBuffer* out)
{
    // Appended as is, so the text carries its own "[type][name]" headers and line ends.
    const std::string text = static_cast<const IniSectionHandler*>(handler->UserData)->write(handler->TypeName);
    out->append(text.c_str(), text.c_str() + text.size());
}

} // namespace

// Both typeName and hooks are kept as pointers, so they have to outlive the GUI context.
bool RegisterIniSectionHandler(const char* typeName, const IniSectionHandler* hooks)
{
    ImGuiContext& g = *GImGui;
    if (ImGui::FindSettingsHandler(typeName))
        return false;
    ImGuiSettingsHandler handler;
    handler.TypeName = typeName;
    handler.TypeHash = ImHashStr(typeName);
    handler.ReadOpenFn = IniReadOpen;
    handler.ReadLineFn = IniReadLine;
    handler.WriteAllFn = IniWriteAll;
    handler.UserData = const_cast<IniSectionHandler*>(hooks);
    g.SettingsHandlers.push_back(handler);
    return true;
}

// [SECTION] Ctrl chords

int DefaultChordScancode(char key)
{
    if (key >= '1' && key <= '8')
        return SDL_SCANCODE_1 + (key - '1');
    switch (key) {
    case ',': return SDL_SCANCODE_COMMA;
    case 'Q': case 'q': return SDL_SCANCODE_Q;
    case 'Y': case 'y': return SDL_SCANCODE_Y;
    case 'Z': case 'z': return SDL_SCANCODE_Z;
    default: return -1;
    }
}

int ChordScancode(char key)
{
    int fallback = DefaultChordScancode(key);
    if (fallback < 0)
        return -1;
    // Letters follow the layout (Z sits elsewhere on a German keyboard);
    // SDL knows the layout only once its video part runs.
    SDL_Keycode code = (key >= 'A' && key <= 'Z') ? SDL_Keycode(key - 'A' + 'a') : SDL_Keycode(key);
    SDL_Scancode scancode = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetScancodeFromKey(code) : SDL_SCANCODE_UNKNOWN;
    return scancode == SDL_SCANCODE_UNKNOWN ? fallback : int(scancode);
}

bool CtrlChordPressed(char key)
{
    const ImGuiIO& io = ImGui::GetIO();
    if (!io.KeyCtrl || io.KeyShift || io.KeyAlt || io.KeySuper)
        return false;
    bool undoKey = key == 'Z' || key == 'z' || key == 'Y' || key == 'y';
    if (undoKey && io.WantTextInput)
        return false;
    int scancode = ChordScancode(key);
    // Key changes are stored in io.KeysDown by SDL scancode, so the scancode is the key index; no
    // repeat means only the frame it went down.
    return scancode >= 0 && ImGui::IsKeyPressed(scancode, false);
}

// [SECTION] Item tooltips

float ItemTooltipDelay = 0.15f;

bool ItemTooltipDue(bool hovered, uint32_t itemId, float hoveredSeconds, float delay)
{
    // With delay 0.15: hovered 0.1 s is not due, 0.2 s is; an id-less item is due at once.
    return hovered && (itemId == 0 || hoveredSeconds >= delay);
}

namespace {

bool LastItemTooltipDue()
{
    ImGuiContext& g = *GImGui;
    bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    const bool due = ItemTooltipDue(hovered, g.LastItemData.ID, g.HoveredIdTimer, ItemTooltipDelay);
    if (hovered && !due)
        RequestNextFrame(); // the mouse rests on the item: the tooltip is on its way
    return due;
}

// The item whose caption is left out, and that caption.
struct UnshownCaption {
    // -1 matches no frame count, so nothing is unshown until NameLastItemInItsTooltip fills this.
    int frame = -1;
    ImGuiID item = 0;
    std::string name;
};

UnshownCaption& Unshown()
{
    static UnshownCaption caption;
    return caption;
}

// The tooltip's text with the last item's unshown caption first.
std::string NamedTooltip(const char* text)
{
    // The caption applies only in its frame and to its item, and is skipped when the text already
    // starts with it, so NameLastItemInItsTooltip's own call shows the name once. Caption "Save"
    // with "Writes the file" gives "Save\nWrites the file".
    const UnshownCaption& caption = Unshown();
    const std::string_view given(text);
    if (caption.frame != ImGui::GetFrameCount() || caption.item != GImGui->LastItemData.ID ||
        given.substr(0, caption.name.size()) == caption.name)
        return std::string(given);
    return caption.name + "\n" + std::string(given);
}

} // namespace

void ItemTooltip(const char* text)
{
    if (!text || !LastItemTooltipDue())
        return;
    const std::string named = NamedTooltip(text);
    ImGui::SetTooltip("%s", named.c_str());
    ProbeReportTooltip(named.c_str());
}

void ItemTooltipWrapped(const char* text, float wrapWidth)
{
    if (!text || !LastItemTooltipDue())
        return;
    const std::string named = NamedTooltip(text);
    ImGui::BeginTooltip();
    WrappedText(named.c_str(), wrapWidth);
    ImGui::EndTooltip();
    ProbeReportTooltip(named.c_str());
}

void NameLastItemInItsTooltip(std::string_view name)
{
    // Recorded first so that call and any later one this frame for this item see the caption.
    Unshown() = {ImGui::GetFrameCount(), GImGui->LastItemData.ID, std::string(name)};
    ItemTooltip(Unshown().name.c_str());
}

// [SECTION] Layout

void SeparatorTitle(const char* text)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // SkipItems is set when the window is collapsed or its contents are skipped.
    if (window->SkipItems)
        return;
    const ImGuiStyle& style = ImGui::GetStyle();
    ImVec2 textSize = ImGui::CalcTextSize(text, nullptr, true);
    ImVec2 pos = window->DC.CursorPos;
    float lead = style.ItemSpacing.x;
    float gap = style.ItemInnerSpacing.x;
    float right = window->WorkRect.Max.x;
    float height = ImGui::GetTextLineHeight();
    // The item reaches at least the work rect's right edge, further when the text does not fit:
    // pos.x 10, lead 8, gap 4 and text 100 give 122 against right 80.
    ImRect bb(pos, ImVec2(ImMax(right, pos.x + lead + gap + textSize.x), pos.y + height));
    ImGui::ItemSize(ImVec2(bb.GetWidth(), height));
    if (!ImGui::ItemAdd(bb, 0))
        return;
    float lineY = IM_ROUND(pos.y + height * 0.5f);
    ImU32 lineColor = ImGui::GetColorU32(ImGuiCol_Separator);
    ImDrawList* draw = window->DrawList;
    draw->AddLine(ImVec2(pos.x, lineY), ImVec2(pos.x + lead, lineY), lineColor);
    float textX = pos.x + lead + gap;
    // Hiding text after "##" here and in CalcTextSize keeps measured and drawn widths equal.
    ImGui::RenderText(ImVec2(textX, pos.y), text, nullptr, true);
    float lineStart = textX + textSize.x + gap;
    if (lineStart < right)
        draw->AddLine(ImVec2(lineStart, lineY), ImVec2(right, lineY), lineColor);
}

void BeginPanel(const char* id)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::PushID(id);
    ImGui::BeginGroup();
    // The spacing after the dummy tops it up: padding 8 and spacing 4 give a 4-pixel dummy plus 4,
    // 8 in all.
    ImGui::Dummy(ImVec2(0.0f, style.WindowPadding.y - style.ItemSpacing.y));
    ImGui::Indent(style.WindowPadding.x);
}

void EndPanel()
{
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::Unindent(style.WindowPadding.x);
    ImGui::Dummy(ImVec2(0.0f, style.WindowPadding.y - style.ItemSpacing.y));
    ImGui::EndGroup();
    ImGui::PopID();
}

bool IconMenuItem(const char* icon, const char* label, const char* shortcut, bool selected, bool enabled)
{
    return ImGui::MenuItemEx(label, icon, shortcut, selected, enabled);
}

// [SECTION] Internals

uint32_t LastItemId()
{
    return GImGui->LastItemData.ID;
}

bool LastItemDisabled()
{
    return (GImGui->LastItemData.InFlags & ImGuiItemFlags_Disabled) != 0;
}

void MarkItemEdited(uint32_t id)
{
    ImGui::MarkItemEdited(id);
}

bool MouseDragPastThreshold(int button)
{
    return ImGui::IsMouseDragPastThreshold(button);
}

float HoveredItemSeconds()
{
    return GImGui->HoveredIdTimer;
}

bool CurrentWindowTitleBar(ImVec2& min, ImVec2& max)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->Flags & ImGuiWindowFlags_NoTitleBar)
        return false;
    ImRect bar = window->TitleBarRect();
    min = bar.Min;
    max = bar.Max;
    return true;
}

void CutCurrentWindowTitle(float rightX)
{
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if ((window->Flags & ImGuiWindowFlags_NoTitleBar) || window->SkipItems)
        return;
    const ImGuiStyle& style = g.Style;
    const ImRect bar = window->TitleBarRect();
    const char* name = window->Name;
    // The end stops before any "##", so the hidden id part is never measured.
    const char* end = ImGui::FindRenderedTextEnd(name);
    const float textX = bar.Min.x + style.FramePadding.x;
    const float limit = rightX - style.ItemInnerSpacing.x;
    const float textY = bar.Min.y + ImMax(0.0f, (bar.GetHeight() - g.FontSize) * 0.5f);
    const float width = ImGui::CalcTextSize(name, end, true).x;
    const std::string_view id = WindowIdOf(name);
    const std::string probeId = "##window_title" + (id.empty() ? std::string() : "###" + std::string(id));
    if (textX + width <= limit) {
        ProbeReportRect(probeId.c_str(), std::string(name, end).c_str(), ImVec2(textX, textY),
                        ImVec2(textX + width, textY + g.FontSize));
        return;
    }
    // The longest start of the title (whole UTF-8 characters) that leaves
    // room for the ellipsis.
    const char* ellipsis = "\xE2\x80\xA6";
    const float room = limit - textX - ImGui::CalcTextSize(ellipsis).x;
    const char* cut = name;
    // Whole characters are added while the prefix fits: 7-pixel characters in room 50 give seven
    // (49), the eighth (56) stops it; when none fits only the ellipsis shows.
    for (const char* p = name; p < end;) {
        unsigned int c = 0;
        const char* next = p + ImTextCharFromUtf8(&c, p, end);
        if (ImGui::CalcTextSize(name, next).x > room)
            break;
        cut = p = next;
    }
    const float cutX = textX + ImGui::CalcTextSize(name, cut).x;
    // The library drew the whole title, up to where its own buttons start
    // at the right end: all of it past the cut is covered, also under and
    // beyond the caller's buttons.
    int buttons = window->HasCloseButton ? 1 : 0;
    if (!(window->Flags & ImGuiWindowFlags_NoCollapse) && style.WindowMenuButtonPosition == ImGuiDir_Right)
        ++buttons;
    // The library's buttons are counted at one font size each inside the padding; without buttons
    // its title ran to the bar's end less padding plus inner spacing.
    const float titleEnd = buttons > 0 ? bar.Max.x - style.FramePadding.x - float(buttons) * g.FontSize
                                       : ImMin(bar.Max.x - style.FramePadding.x + style.ItemInnerSpacing.x, bar.Max.x);
    // The cover takes the library's title-bar colour, active when this window's title-bar group
    // holds navigation focus.
    const bool highlighted = g.NavWindow && window->RootWindowForTitleBarHighlight == g.NavWindow->RootWindowForTitleBarHighlight;
    ImDrawList* draw = window->DrawList;
    // Starting below the top border and clipped to the bar, the cover leaves the border and the
    // window body as drawn.
    draw->PushClipRect(bar.Min, bar.Max, false);
    draw->AddRectFilled(ImVec2(cutX, bar.Min.y + window->WindowBorderSize), ImVec2(ImMax(rightX, titleEnd), bar.Max.y),
                        ImGui::GetColorU32(highlighted ? ImGuiCol_TitleBgActive : ImGuiCol_TitleBg));
    draw->AddText(ImVec2(cutX, textY), ImGui::GetColorU32(ImGuiCol_Text), ellipsis);
    draw->PopClipRect();
    const std::string shown = std::string(name, cut) + ellipsis;
    ProbeReportRect(probeId.c_str(), shown.c_str(), ImVec2(textX, textY),
                    ImVec2(cutX + ImGui::CalcTextSize(ellipsis).x, textY + g.FontSize));
}

bool CurrentWindowHasCloseButton()
{
    return ImGui::GetCurrentWindow()->HasCloseButton;
}

void SelectTabNow(const char* label)
{
    ImGuiContext& g = *GImGui;
    ImGuiTabBar* bar = g.CurrentTabBar;
    if (!bar)
        return;
    // The id comes from the current id stack, matching the tab's own id only inside the tab bar's
    // scope.
    const ImGuiID id = g.CurrentWindow->GetID(label);
    if (bar->SelectedTabId != id && bar->NextSelectedTabId == 0)
        bar->NextSelectedTabId = id;
}

bool CurrentWindowCanCollapse()
{
    return (ImGui::GetCurrentWindow()->Flags & ImGuiWindowFlags_NoCollapse) == 0;
}

float SecondsUntilSettingsSave()
{
    // The library counts this down from its save interval while settings are dirty, holding 0
    // otherwise.
    return GImGui->SettingsDirtyTimer > 0.0f ? GImGui->SettingsDirtyTimer : -1.0f;
}

float SecondsUntilCursorBlink()
{
    const ImGuiContext& g = *GImGui;
    if (!g.IO.ConfigInputTextCursorBlink || g.ActiveId == 0 || g.InputTextState.ID != g.ActiveId)
        return -1.0f;
    // Its clock starts below 0 at each edit (the cursor shows); from 0 on the
    // cursor shows for the first 0.8 s of every 1.2 s.
    const float anim = g.InputTextState.CursorAnim;
    // Examples: anim -0.3 gives 1.1 s until it hides; anim 1.0 (t 1.0, hidden) gives 0.2 s until
    // it shows; anim 1.7 (t 0.5) gives 0.3 s.
    if (anim <= 0.0f)
        return 0.8f - anim;
    const float t = ImFmod(anim, 1.2f);
    return t <= 0.8f ? 0.8f - t : 1.2f - t;
}

bool FindWindowRect(const char* name, ImVec2& min, ImVec2& max)
{
    ImGuiWindow* window = ImGui::FindWindowByName(name);
    if (!window)
        return false;
    min = window->Pos;
    max = ImVec2(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y);
    return true;
}

int WindowDisplayOrder(const char* name)
{
    const ImGuiContext& g = *GImGui;
    // g.Windows runs back to front, so the index is the display order; a missing window matches no
    // entry.
    for (int i = 0; i < g.Windows.Size; ++i)
        if (g.Windows[i] == ImGui::FindWindowByName(name))
            return i;
    return -1;
}

bool WindowShown(const char* name)
{
    const ImGuiWindow* window = ImGui::FindWindowByName(name);
    return window && window->Active && !window->Hidden;
}

float WindowReachableRight(const char* name)
{
    const ImGuiWindow* window = ImGui::FindWindowByName(name);
    if (!window)
        return 0.0f;
    // ScrollMax.x - Scroll.x is content still right of the view: pos 100, size 300, ScrollMax 200
    // and Scroll 50 give 550.
    return window->Pos.x + window->Size.x + (window->ScrollbarX ? window->ScrollMax.x - window->Scroll.x : 0.0f);
}

// [SECTION] Popups

int OpenPopupCount()
{
    return GImGui->OpenPopupStack.Size;
}
