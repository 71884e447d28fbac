// The one file that uses Dear ImGui's internals (imgui_internal.h of 1.86).
#include "ui/imgui_compat.h"

#include <imgui_internal.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/frame_requests.h"
#include "ui/rules/window_regions.h"
#include "ui/text_wrap.h"
#include "ui/ui_probe.h"

// The internals below are those of this one version.
static_assert(IMGUI_VERSION_NUM == 18600, "imgui_compat.cpp is written against Dear ImGui 1.86's internals");

// [SECTION] Regions

namespace {

RegionRect ToRegion(ImVec2 pos, ImVec2 size)
{
    return {pos.x, pos.y, size.x, size.y};
}

DockRegion FromRegion(const RegionRect& r)
{
    return {ImVec2(r.x, r.y), ImVec2(r.width, r.height)};
}

// The work area less the status bar at its bottom.
RegionRect WindowsArea()
{
    ImVec2 min;
    ImVec2 max;
    CurrentWorkRect(min, max);
    const float height = ImMax(max.y - min.y - ImGui::GetFrameHeight(), 0.0f);
    return {min.x, min.y, ImMax(max.x - min.x, 0.0f), height};
}

} // namespace

DockRects ComputeDefaultDockRects(ImVec2 workMin, ImVec2 workMax, float frameHeight)
{
    // The default layout is that of one window in each home.
    const float height = ImMax(workMax.y - workMin.y - ImMax(frameHeight, 0.0f), 0.0f);
    const RegionRect work{workMin.x, workMin.y, ImMax(workMax.x - workMin.x, 0.0f), height};
    const RegionWindow one[] = {{1, WindowHome::Left, {}}, {2, WindowHome::Right, {}}, {3, WindowHome::Bottom, {}}};
    const HomeRects homes = ComputeHomeRects(work, one);
    return {FromRegion(homes.left), FromRegion(homes.right), FromRegion(homes.bottom)};
}

void CurrentWorkRect(ImVec2& min, ImVec2& max)
{
    ImRect work = static_cast<ImGuiViewportP*>(ImGui::GetMainViewport())->GetBuildWorkRect();
    min = work.Min;
    max = work.Max;
}

namespace {

// The windows that follow the layout, in the order they were opened. A
// window that was not drawn in a frame is closed: it leaves the list, and
// the others take its space on the next frame. A window new to the list
// joins at its end (the others make room on the next frame).
struct RegionLayout {
    std::vector<ImGuiID> placed; // placed by hand: never moved again
    std::vector<RegionWindow> open;
    std::vector<ImGuiID> shown;  // this frame
    std::unordered_map<ImGuiID, ImRect> assigned; // where each window was put
    std::unordered_map<ImGuiID, float> wantedHeight; // told by the window, beyond its usual minimum
    int frame = -1;
};

RegionLayout& Layout()
{
    static RegionLayout layout;
    return layout;
}

bool PlacedByHand(ImGuiID id)
{
    const std::vector<ImGuiID>& placed = Layout().placed;
    return std::find(placed.begin(), placed.end(), id) != placed.end();
}

void* PlacedReadOpen(ImGuiContext*, ImGuiSettingsHandler*, const char* name)
{
    return std::strcmp(name, "Placed") == 0 ? &Layout() : nullptr;
}

void PlacedReadLine(ImGuiContext*, ImGuiSettingsHandler*, void*, const char* line)
{
    unsigned int id = 0;
    if (std::sscanf(line, "0x%08X", &id) == 1 && id != 0 && !PlacedByHand(id))
        Layout().placed.push_back(id);
}

void PlacedWriteAll(ImGuiContext*, ImGuiSettingsHandler* handler, ImGuiTextBuffer* out)
{
    const RegionLayout& layout = Layout();
    if (layout.placed.empty())
        return;
    out->appendf("[%s][Placed]\n", handler->TypeName);
    for (ImGuiID id : layout.placed)
        out->appendf("0x%08X\n", id);
    out->append("\n");
}

// The windows of the last frame stay open; the others are closed.
void StartLayoutFrame(RegionLayout& layout)
{
    const int frame = GImGui->FrameCount;
    if (layout.frame == frame)
        return;
    // After frames without any of these windows, none is open any more.
    const bool consecutive = layout.frame == frame - 1;
    layout.frame = frame;
    const size_t before = layout.open.size();
    std::erase_if(layout.open, [&](const RegionWindow& w) {
        return !consecutive || std::find(layout.shown.begin(), layout.shown.end(), w.id) == layout.shown.end();
    });
    if (layout.open.size() != before)
        RequestNextFrame(); // the others grow into the space
    layout.shown.clear();
}

// A window placed by hand, or by a ui.ini written at another size, is moved
// back inside the program window, and shrunk when larger than it.
void KeepPlacedWindowInside(ImGuiID id)
{
    ImVec2 pos;
    ImVec2 size;
    if (ImGuiWindow* window = ImGui::FindWindowByID(id)) {
        pos = window->Pos;
        size = window->SizeFull;
    } else if (ImGuiWindowSettings* settings = ImGui::FindWindowSettings(id)) {
        pos = ImVec2(settings->Pos.x, settings->Pos.y);
        size = ImVec2(settings->Size.x, settings->Size.y);
    } else {
        return;
    }
    const RegionRect area = WindowsArea();
    // A window's own minimum gives way to a small program window.
    ImGuiNextWindowData& next = GImGui->NextWindowData;
    if (next.Flags & ImGuiNextWindowDataFlags_HasSizeConstraint) {
        next.SizeConstraintRect.Min.x = ImMin(next.SizeConstraintRect.Min.x, area.width);
        next.SizeConstraintRect.Min.y = ImMin(next.SizeConstraintRect.Min.y, area.height);
    }
    const RegionRect was = ToRegion(pos, size);
    const RegionRect inside = KeepInside(was, area);
    if (inside.x != was.x || inside.y != was.y)
        ImGui::SetNextWindowPos(ImVec2(inside.x, inside.y), ImGuiCond_Always);
    if (size.x > 0 && size.y > 0 && (inside.width != was.width || inside.height != was.height))
        ImGui::SetNextWindowSize(ImVec2(inside.width, inside.height), ImGuiCond_Always);
}

// The part of the id after the last "###", which names the window.
std::string_view WindowIdOf(const char* windowName)
{
    const std::string_view name(windowName);
    const size_t hashes = name.rfind("###");
    return hashes == std::string_view::npos ? name : name.substr(hashes + 3);
}

// Where the layout puts the open window at this index this frame.
RegionRect LayoutPlace(const RegionLayout& layout, size_t index)
{
    const float scale = ImGui::GetFontSize() / 16.0f;
    std::vector<RegionWindow> windows = layout.open;
    for (RegionWindow& w : windows) {
        w.minimum = {w.minimum.width * scale, w.minimum.height * scale};
        if (const auto wanted = layout.wantedHeight.find(w.id); wanted != layout.wantedHeight.end())
            w.wantedHeight = wanted->second;
    }
    return LayOutWindowRegions(WindowsArea(), windows, ImGui::GetFrameHeight())[index].rect;
}

} // namespace

void RegisterDockRegionSettings()
{
    ImGuiContext& g = *GImGui;
    if (ImGui::FindSettingsHandler("TarnwickRegions"))
        return;
    Layout() = RegionLayout();
    ImGuiSettingsHandler handler;
    handler.TypeName = "TarnwickRegions";
    handler.TypeHash = ImHashStr("TarnwickRegions");
    handler.ReadOpenFn = PlacedReadOpen;
    handler.ReadLineFn = PlacedReadLine;
    handler.WriteAllFn = PlacedWriteAll;
    g.SettingsHandlers.push_back(handler);
}

void SetNextWindowDockRegion(uint32_t regionId, const char* windowName)
{
    if (regionId < DockLeftNodeId || regionId > DockBottomNodeId || !windowName)
        return;
    RegisterDockRegionSettings();
    ImGuiContext& g = *GImGui;
    RegionLayout& layout = Layout();
    StartLayoutFrame(layout);
    const ImGuiID id = ImHashStr(windowName);
    if (PlacedByHand(id)) {
        KeepPlacedWindowInside(id);
        return;
    }
    // Moved or resized since the layout placed it (dragged by the user, or
    // by the keyboard): from now on the window keeps its own place. A click
    // that only focuses a window changes nothing.
    if (const auto it = layout.assigned.find(id); it != layout.assigned.end())
        if (ImGuiWindow* window = ImGui::FindWindowByID(id)) {
            const ImRect& was = it->second;
            const float moved = ImMax(ImFabs(window->Pos.x - was.Min.x), ImFabs(window->Pos.y - was.Min.y));
            const float resized =
                ImMax(ImFabs(window->SizeFull.x - was.GetWidth()), ImFabs(window->SizeFull.y - was.GetHeight()));
            if (window->WasActive && ImMax(moved, resized) >= 1.0f) {
                layout.placed.push_back(id);
                layout.assigned.erase(it);
                std::erase_if(layout.open, [&](const RegionWindow& w) { return w.id == id; });
                ImGui::MarkIniSettingsDirty();
                KeepPlacedWindowInside(id);
                return;
            }
        }
    layout.shown.push_back(id);
    auto open = std::find_if(layout.open.begin(), layout.open.end(), [&](const RegionWindow& w) { return w.id == id; });
    if (open == layout.open.end()) {
        const WindowHome home = regionId == DockRightNodeId    ? WindowHome::Right
                                : regionId == DockBottomNodeId ? WindowHome::Bottom
                                                               : WindowHome::Left;
        layout.open.push_back({id, home, WindowMinimumSize(WindowIdOf(windowName))});
        open = layout.open.end() - 1;
        RequestNextFrame(); // the others make room on the next frame
    }
    const RegionRect place = LayoutPlace(layout, static_cast<size_t>(open - layout.open.begin()));
    // Whole pixels, as the library keeps them.
    const ImVec2 pos(ImFloor(place.x), ImFloor(place.y));
    const ImVec2 minSize = g.Style.WindowMinSize;
    const ImVec2 size(ImMax(ImFloor(place.Right()) - pos.x, minSize.x),
                      ImMax(ImFloor(place.Bottom()) - pos.y, minSize.y));
    layout.assigned[id] = ImRect(pos.x, pos.y, pos.x + size.x, pos.y + size.y);
    // The layout wins over the window's own size limits, so no window
    // reaches over another.
    ImGui::SetNextWindowPos(pos, ImGuiCond_Always);
    ImGui::SetNextWindowSize(size, ImGuiCond_Always);
    g.NextWindowData.Flags &= ~ImGuiNextWindowDataFlags_HasSizeConstraint;
}

void SetCurrentWindowRegionHeight(float height)
{
    float& wanted = Layout().wantedHeight[ImGui::GetCurrentWindow()->ID];
    if (ImFabs(wanted - height) >= 1.0f) {
        wanted = height;
        RequestNextFrame(); // the layout makes room on the next frame
    }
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
    return scancode >= 0 && ImGui::IsKeyPressed(scancode, false);
}

// [SECTION] Item tooltips

float ItemTooltipDelay = 0.15f;

bool ItemTooltipDue(bool hovered, uint32_t itemId, float hoveredSeconds, float delay)
{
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

} // namespace

void ItemTooltip(const char* text)
{
    if (!text || !LastItemTooltipDue())
        return;
    ImGui::SetTooltip("%s", text);
    ProbeReportTooltip(text);
}

void ItemTooltipWrapped(const char* text, float wrapWidth)
{
    if (!text || !LastItemTooltipDue())
        return;
    ImGui::BeginTooltip();
    WrappedText(text, wrapWidth);
    ImGui::EndTooltip();
    ProbeReportTooltip(text);
}

// [SECTION] Layout

void SeparatorTitle(const char* text)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems)
        return;
    const ImGuiStyle& style = ImGui::GetStyle();
    ImVec2 textSize = ImGui::CalcTextSize(text, nullptr, true);
    ImVec2 pos = window->DC.CursorPos;
    float lead = style.ItemSpacing.x;
    float gap = style.ItemInnerSpacing.x;
    float right = window->WorkRect.Max.x;
    float height = ImGui::GetTextLineHeight();
    ImRect bb(pos, ImVec2(ImMax(right, pos.x + lead + gap + textSize.x), pos.y + height));
    ImGui::ItemSize(ImVec2(bb.GetWidth(), height));
    if (!ImGui::ItemAdd(bb, 0))
        return;
    float lineY = IM_ROUND(pos.y + height * 0.5f);
    ImU32 lineColor = ImGui::GetColorU32(ImGuiCol_Separator);
    ImDrawList* draw = window->DrawList;
    draw->AddLine(ImVec2(pos.x, lineY), ImVec2(pos.x + lead, lineY), lineColor);
    float textX = pos.x + lead + gap;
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

bool CurrentWindowHasCloseButton()
{
    return ImGui::GetCurrentWindow()->HasCloseButton;
}

bool CurrentWindowCanCollapse()
{
    return (ImGui::GetCurrentWindow()->Flags & ImGuiWindowFlags_NoCollapse) == 0;
}

float SecondsUntilSettingsSave()
{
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

// [SECTION] Popups

int OpenPopupCount()
{
    return GImGui->OpenPopupStack.Size;
}
