// The one file that uses Dear ImGui's internals (imgui_internal.h of 1.86).
#include "ui/imgui_compat.h"

#include <imgui_internal.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "ui/frame_requests.h"
#include "ui/ui_probe.h"

// The internals below are those of this one version.
static_assert(IMGUI_VERSION_NUM == 18600, "imgui_compat.cpp is written against Dear ImGui 1.86's internals");

// [SECTION] Regions

DockRects ComputeDefaultDockRects(ImVec2 workMin, ImVec2 workMax, float frameHeight)
{
    // The Parts' two splits at ratio 0.4: bottom off the whole, then right
    // off what is left above it.
    float width = ImMax(workMax.x - workMin.x, 0.0f);
    float height = ImMax(workMax.y - workMin.y - ImMax(frameHeight, 0.0f), 0.0f);
    float bottomHeight = height * 0.4f;
    float topHeight = height - bottomHeight;
    float rightWidth = width * 0.4f;
    float leftWidth = width - rightWidth;
    DockRects rects;
    rects.left = {workMin, ImVec2(leftWidth, topHeight)};
    rects.right = {ImVec2(workMin.x + leftWidth, workMin.y), ImVec2(rightWidth, topHeight)};
    rects.bottom = {ImVec2(workMin.x, workMin.y + topHeight), ImVec2(width, bottomHeight)};
    return rects;
}

void CurrentWorkRect(ImVec2& min, ImVec2& max)
{
    ImRect work = static_cast<ImGuiViewportP*>(ImGui::GetMainViewport())->GetBuildWorkRect();
    min = work.Min;
    max = work.Max;
}

DockRegion RegionTile(const DockRegion& region, int count, int index)
{
    if (count <= 1 || index < 0 || index >= count)
        return region;
    const float width = region.size.x;
    const float height = ImMax(region.size.y, 1.0f);
    const int columns = ImClamp(static_cast<int>(std::lround(std::sqrt(count * width / height))), 1, count);
    const int rows = (count + columns - 1) / columns;
    const int row = index / columns;
    const int inRow = row == rows - 1 ? count - (rows - 1) * columns : columns;
    const int column = index - row * columns;
    const float cellWidth = width / inRow;
    const float cellHeight = region.size.y / rows;
    return {ImVec2(region.pos.x + column * cellWidth, region.pos.y + row * cellHeight), ImVec2(cellWidth, cellHeight)};
}

namespace {

// Which windows follow which region. The windows of a region are tiled in
// the order they were drawn in the previous frame; a window new to the
// region joins at the end (the others make room on the next frame).
struct RegionLayout {
    std::vector<ImGuiID> placed; // placed by hand: never moved again
    std::vector<ImGuiID> shown[3];
    std::vector<ImGuiID> shownBefore[3];
    std::unordered_map<ImGuiID, ImRect> assigned; // where each window was put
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
    if (layout.frame != g.FrameCount) {
        layout.frame = g.FrameCount;
        for (int r = 0; r < 3; ++r) {
            layout.shownBefore[r].swap(layout.shown[r]);
            layout.shown[r].clear();
        }
    }
    const ImGuiID id = ImHashStr(windowName);
    if (PlacedByHand(id))
        return;
    const int r = static_cast<int>(regionId) - DockLeftNodeId;
    const std::vector<ImGuiID>& before = layout.shownBefore[r];
    int count = static_cast<int>(before.size());
    int index = 0;
    while (index < count && before[index] != id)
        ++index;
    if (index == count) // new to the region: it joins at the end
        count += 1;
    ImVec2 min;
    ImVec2 max;
    CurrentWorkRect(min, max);
    const DockRects rects = ComputeDefaultDockRects(min, max, ImGui::GetFrameHeight());
    const DockRegion* regions[] = {&rects.left, &rects.right, &rects.bottom};
    const DockRegion tile = RegionTile(*regions[r], count, index);
    // Whole pixels, as the library keeps them.
    const ImVec2 pos(ImFloor(tile.pos.x), ImFloor(tile.pos.y));
    const ImVec2 end(ImFloor(tile.pos.x + tile.size.x), ImFloor(tile.pos.y + tile.size.y));
    const ImVec2 minSize = g.Style.WindowMinSize;
    const ImVec2 size(ImMax(end.x - pos.x, minSize.x), ImMax(end.y - pos.y, minSize.y));
    // Moved or resized since this placed it (dragged by the user, or by the
    // keyboard): from now on the window keeps its own place. A click that
    // only focuses a window changes nothing.
    if (const auto it = layout.assigned.find(id); it != layout.assigned.end())
        if (ImGuiWindow* window = ImGui::FindWindowByID(id)) {
            const ImRect& was = it->second;
            const float moved = ImMax(ImFabs(window->Pos.x - was.Min.x), ImFabs(window->Pos.y - was.Min.y));
            const float resized =
                ImMax(ImFabs(window->SizeFull.x - was.GetWidth()), ImFabs(window->SizeFull.y - was.GetHeight()));
            if (ImMax(moved, resized) >= 1.0f) {
                layout.placed.push_back(id);
                layout.assigned.erase(it);
                ImGui::MarkIniSettingsDirty();
                return;
            }
        }
    layout.assigned[id] = ImRect(pos.x, pos.y, pos.x + size.x, pos.y + size.y);
    layout.shown[r].push_back(id);
    // The tile wins over the window's own size limits, so no window reaches
    // over another.
    ImGui::SetNextWindowPos(pos, ImGuiCond_Always);
    ImGui::SetNextWindowSize(size, ImGuiCond_Always);
    g.NextWindowData.Flags &= ~ImGuiNextWindowDataFlags_HasSizeConstraint;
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
    ImGui::PushTextWrapPos(wrapWidth);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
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
