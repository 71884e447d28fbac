// The one file that uses Dear ImGui's internals (imgui_internal.h of 1.86).
#include "ui/imgui_compat.h"

#include <imgui_internal.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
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
    std::unordered_map<ImGuiID, std::string> names; // full names of the open windows
    ImGuiID chosen[3] = {};         // each home's chosen tab
    ImGuiID restoredChosen[3] = {}; // from ui.ini, honoured while the windows reopen
    std::vector<ImGuiID> restoredOrder; // opening order from ui.ini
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

// The sections of ui.ini: the windows placed by hand, the opening order of
// the laid-out windows, and each home's chosen tab ("home=0x...").
enum class RegionSection { Placed, Order, Chosen };
RegionSection gReadSection = RegionSection::Placed;

// Startup frames, while the windows of the last session open again in the
// order and with the chosen tabs ui.ini gives.
bool RestoringLayout()
{
    return GImGui->FrameCount <= 3;
}

void* PlacedReadOpen(ImGuiContext*, ImGuiSettingsHandler*, const char* name)
{
    if (std::strcmp(name, "Placed") == 0)
        gReadSection = RegionSection::Placed;
    else if (std::strcmp(name, "Order") == 0)
        gReadSection = RegionSection::Order;
    else if (std::strcmp(name, "Chosen") == 0)
        gReadSection = RegionSection::Chosen;
    else
        return nullptr;
    return &Layout();
}

void PlacedReadLine(ImGuiContext*, ImGuiSettingsHandler*, void*, const char* line)
{
    RegionLayout& layout = Layout();
    unsigned int id = 0;
    int home = -1;
    switch (gReadSection) {
    case RegionSection::Placed:
        if (std::sscanf(line, "0x%08X", &id) == 1 && id != 0 && !PlacedByHand(id))
            layout.placed.push_back(id);
        break;
    case RegionSection::Order:
        if (std::sscanf(line, "0x%08X", &id) == 1 && id != 0)
            layout.restoredOrder.push_back(id);
        break;
    case RegionSection::Chosen:
        if (std::sscanf(line, "%d=0x%08X", &home, &id) == 2 && home >= 0 && home < 3)
            layout.restoredChosen[home] = id;
        break;
    }
}

void PlacedWriteAll(ImGuiContext*, ImGuiSettingsHandler* handler, ImGuiTextBuffer* out)
{
    const RegionLayout& layout = Layout();
    if (!layout.placed.empty()) {
        out->appendf("[%s][Placed]\n", handler->TypeName);
        for (ImGuiID id : layout.placed)
            out->appendf("0x%08X\n", id);
        out->append("\n");
    }
    if (!layout.open.empty()) {
        out->appendf("[%s][Order]\n", handler->TypeName);
        for (const RegionWindow& w : layout.open)
            out->appendf("0x%08X\n", w.id);
        out->append("\n");
        out->appendf("[%s][Chosen]\n", handler->TypeName);
        for (int home = 0; home < 3; ++home)
            if (layout.chosen[home] != 0)
                out->appendf("%d=0x%08X\n", home, layout.chosen[home]);
        out->append("\n");
    }
}

int HomeSlot(WindowHome home)
{
    return static_cast<int>(home);
}

// The window at index closes: when it was its home's chosen tab, the next
// window of that home still open is chosen, or else the one before.
void ChooseNeighbourOf(RegionLayout& layout, size_t index, const std::vector<bool>& closing)
{
    const RegionWindow& gone = layout.open[index];
    ImGuiID& chosen = layout.chosen[HomeSlot(gone.home)];
    if (chosen != gone.id)
        return;
    chosen = 0;
    for (size_t i = index + 1; i < layout.open.size() && chosen == 0; ++i)
        if (!closing[i] && layout.open[i].home == gone.home)
            chosen = layout.open[i].id;
    for (size_t i = index; i-- > 0 && chosen == 0;)
        if (!closing[i] && layout.open[i].home == gone.home)
            chosen = layout.open[i].id;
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
    std::vector<bool> closing(layout.open.size());
    bool anyClosing = false;
    for (size_t i = 0; i < layout.open.size(); ++i) {
        const ImGuiID id = layout.open[i].id;
        closing[i] = !consecutive || std::find(layout.shown.begin(), layout.shown.end(), id) == layout.shown.end();
        anyClosing = anyClosing || closing[i];
    }
    if (anyClosing) {
        for (size_t i = 0; i < layout.open.size(); ++i)
            if (closing[i]) {
                ChooseNeighbourOf(layout, i, closing);
                layout.names.erase(layout.open[i].id);
            }
        size_t i = 0;
        std::erase_if(layout.open, [&](const RegionWindow&) { return closing[i++]; });
        ImGui::MarkIniSettingsDirty();
        RequestNextFrame(); // the others grow into the space
    }
    if (!RestoringLayout()) {
        layout.restoredOrder.clear();
        for (ImGuiID& id : layout.restoredChosen)
            id = 0;
    }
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

constexpr float kTabStripPadding = 3.0f;

// The part of the id after the last "###", which names the window.
std::string_view WindowIdOf(const char* windowName)
{
    const std::string_view name(windowName);
    const size_t hashes = name.rfind("###");
    return hashes == std::string_view::npos ? name : name.substr(hashes + 3);
}

float TabStripHeight()
{
    return ImGui::GetFrameHeight() + 2.0f * kTabStripPadding;
}

// Where the layout puts the open windows this frame.
std::vector<RegionPlace> LayoutPlaces(const RegionLayout& layout)
{
    const float scale = ImGui::GetFontSize() / 16.0f;
    std::vector<RegionWindow> windows = layout.open;
    for (RegionWindow& w : windows) {
        w.minimum = {w.minimum.width * scale, w.minimum.height * scale};
        if (const auto wanted = layout.wantedHeight.find(w.id); wanted != layout.wantedHeight.end())
            w.wantedHeight = wanted->second;
    }
    return LayOutWindowRegions(WindowsArea(), windows, TabStripHeight());
}

// Where a new window goes in the opening order: at the end, or while the
// last session's windows reopen, where ui.ini had it.
size_t OpeningIndex(const RegionLayout& layout, ImGuiID id)
{
    const auto rank = [&](ImGuiID w) {
        const auto at = std::find(layout.restoredOrder.begin(), layout.restoredOrder.end(), w);
        return at == layout.restoredOrder.end() ? layout.restoredOrder.size() : size_t(at - layout.restoredOrder.begin());
    };
    const size_t own = rank(id);
    if (own == layout.restoredOrder.size())
        return layout.open.size();
    for (size_t i = 0; i < layout.open.size(); ++i)
        if (rank(layout.open[i].id) > own)
            return i;
    return layout.open.size();
}

// A laid-out window in front of a window placed by hand goes behind: the
// windows the musician dragged out float above the tiles and tabs.
void KeepBehindPlacedWindows(ImGuiWindow* window)
{
    ImGuiContext& g = *GImGui;
    const RegionLayout& layout = Layout();
    if (!window || layout.placed.empty())
        return;
    int own = -1;
    int firstPlaced = -1;
    for (int i = 0; i < g.Windows.Size; ++i) {
        const ImGuiWindow* w = g.Windows[i];
        if (w == window)
            own = i;
        else if (firstPlaced < 0 && w->Active && PlacedByHand(w->ID))
            firstPlaced = i;
    }
    if (own >= 0 && firstPlaced >= 0 && own > firstPlaced)
        ImGui::BringWindowToDisplayBack(window);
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
                // It leaves its home: a neighbour becomes the home's chosen tab.
                for (size_t i = 0; i < layout.open.size(); ++i)
                    if (layout.open[i].id == id) {
                        std::vector<bool> leaving(layout.open.size(), false);
                        leaving[i] = true;
                        ChooseNeighbourOf(layout, i, leaving);
                    }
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
        const size_t at = RestoringLayout() ? OpeningIndex(layout, id) : layout.open.size();
        open = layout.open.insert(layout.open.begin() + static_cast<std::ptrdiff_t>(at),
                                  {id, home, WindowMinimumSize(WindowIdOf(windowName))});
        // A newly opened window is its home's chosen tab; while the last
        // session's windows reopen, the tab chosen then is chosen again.
        ImGuiID& chosen = layout.chosen[HomeSlot(home)];
        const ImGuiID restored = RestoringLayout() ? layout.restoredChosen[HomeSlot(home)] : 0;
        if (restored == 0 || restored == id || chosen == 0)
            chosen = id;
        ImGui::MarkIniSettingsDirty();
        RequestNextFrame(); // the others make room on the next frame
    }
    layout.names[id] = windowName;
    const WindowHome home = open->home;
    // A window brought forward (SetNextWindowFocus before this call) becomes
    // its home's chosen tab.
    ImGuiWindow* window = ImGui::FindWindowByID(id);
    const bool focusAsked = (g.NextWindowData.Flags & ImGuiNextWindowDataFlags_HasFocus) != 0;
    if (focusAsked && layout.chosen[HomeSlot(home)] != id) {
        layout.chosen[HomeSlot(home)] = id;
        ImGui::MarkIniSettingsDirty();
        RequestNextFrame();
    }
    const std::vector<RegionPlace> places = LayoutPlaces(layout);
    const RegionPlace& placed = places[static_cast<size_t>(open - layout.open.begin())];
    const RegionRect& place = placed.rect;
    // A tab that is not chosen is hidden; its contents are skipped.
    if (placed.tab && layout.chosen[HomeSlot(home)] != id && window)
        window->HiddenFramesCanSkipItems = 2;
    KeepBehindPlacedWindows(window);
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

void KeepCurrentWindowBehindPlacedWindows()
{
    KeepBehindPlacedWindows(ImGui::GetCurrentWindow());
}

std::vector<HomeTabStrip> CurrentHomeTabStrips()
{
    std::vector<HomeTabStrip> strips;
    RegionLayout& layout = Layout();
    if (layout.frame != GImGui->FrameCount || layout.open.empty())
        return strips;
    const std::vector<RegionPlace> places = LayoutPlaces(layout);
    for (int home = 0; home < 3; ++home) {
        HomeTabStrip strip;
        for (size_t i = 0; i < layout.open.size(); ++i) {
            if (HomeSlot(layout.open[i].home) != home || !places[i].tab)
                continue;
            const RegionRect r = TabStripRect(places[i].rect, TabStripHeight());
            strip.min = ImVec2(ImFloor(r.x), ImFloor(r.y));
            strip.max = ImVec2(ImFloor(r.Right()), ImFloor(places[i].rect.y));
            const auto name = layout.names.find(layout.open[i].id);
            strip.tabs.push_back({layout.open[i].id, name == layout.names.end() ? std::string() : name->second});
        }
        if (strip.tabs.empty())
            continue;
        strip.home = home;
        strip.chosen = layout.chosen[home];
        strips.push_back(std::move(strip));
    }
    return strips;
}

void ChooseHomeTab(uint32_t windowId)
{
    RegionLayout& layout = Layout();
    for (const RegionWindow& w : layout.open)
        if (w.id == windowId && layout.chosen[HomeSlot(w.home)] != windowId) {
            layout.chosen[HomeSlot(w.home)] = windowId;
            if (ImGuiWindow* window = ImGui::FindWindowByID(windowId)) {
                window->HiddenFramesCanSkipItems = 0;
                ImGui::FocusWindow(window);
            }
            ImGui::MarkIniSettingsDirty();
            RequestNextFrame();
        }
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

void CutCurrentWindowTitle(float rightX)
{
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if ((window->Flags & ImGuiWindowFlags_NoTitleBar) || window->SkipItems)
        return;
    const ImGuiStyle& style = g.Style;
    const ImRect bar = window->TitleBarRect();
    const char* name = window->Name;
    const char* end = ImGui::FindRenderedTextEnd(name);
    const float textX = bar.Min.x + style.FramePadding.x;
    const float limit = rightX - style.ItemInnerSpacing.x;
    const float textY = bar.Min.y + ImMax(0.0f, (bar.GetHeight() - g.FontSize) * 0.5f);
    const float width = ImGui::CalcTextSize(name, end, true).x;
    const std::string_view full(name);
    const size_t id = full.rfind("###");
    const std::string probeId = "##window_title" + std::string(id == std::string_view::npos ? "" : full.substr(id));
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
    for (const char* p = name; p < end;) {
        unsigned int c = 0;
        const char* next = p + ImTextCharFromUtf8(&c, p, end);
        if (ImGui::CalcTextSize(name, next).x > room)
            break;
        cut = p = next;
    }
    const float cutX = textX + ImGui::CalcTextSize(name, cut).x;
    const bool highlighted = g.NavWindow && window->RootWindowForTitleBarHighlight == g.NavWindow->RootWindowForTitleBarHighlight;
    ImDrawList* draw = window->DrawList;
    draw->PushClipRect(bar.Min, bar.Max, false);
    draw->AddRectFilled(ImVec2(cutX, bar.Min.y + window->WindowBorderSize), ImVec2(rightX, bar.Max.y),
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

bool WindowPlacedByHand(const char* name)
{
    return PlacedByHand(ImHashStr(name));
}

int WindowDisplayOrder(const char* name)
{
    const ImGuiContext& g = *GImGui;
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
    return window->Pos.x + window->Size.x + (window->ScrollbarX ? window->ScrollMax.x - window->Scroll.x : 0.0f);
}

// [SECTION] Popups

int OpenPopupCount()
{
    return GImGui->OpenPopupStack.Size;
}
