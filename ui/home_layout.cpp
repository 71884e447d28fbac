#include "ui/home_layout.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "ui/frame_requests.h"
#include "ui/imgui_compat.h"
#include "ui/rules/home_drag.h"
#include "ui/rules/home_layout_state.h"
#include "ui/rules/window_names.h"

namespace {

// The ui.ini sections' type; files written before keep theirs.
constexpr const char* kIniType = "TarnwickRegions";

constexpr float kTabStripPadding = 3.0f;

HomeLayoutState& Layout()
{
    static HomeLayoutState layout;
    return layout;
}

// Startup frames, while the windows of the last session open again in the
// order and with the chosen tabs ui.ini gives.
bool RestoringLayout()
{
    return ImGui::GetFrameCount() <= 3;
}

LayoutRect ToLayout(ImVec2 pos, ImVec2 size)
{
    return {pos.x, pos.y, size.x, size.y};
}

// The work area less the status bar at its bottom.
LayoutRect WindowsArea()
{
    ImVec2 min;
    ImVec2 max;
    CurrentWorkRect(min, max);
    const float height = std::max(max.y - min.y - ImGui::GetFrameHeight(), 0.0f);
    return {min.x, min.y, std::max(max.x - min.x, 0.0f), height};
}

float TabStripHeight()
{
    return ImGui::GetFrameHeight() + 2.0f * kTabStripPadding;
}

// An open window as the layout takes it this frame: what its contents
// measured, or its usual minimum until it has drawn once.
HomeWindow MeasuredWindow(const HomeLayoutState& layout, HomeWindow w, const LayoutRect& area)
{
    const float scale = ImGui::GetFontSize() / 16.0f;
    w.minimum = {w.minimum.width * scale, w.minimum.height * scale};
    if (const auto measured = layout.measured.find(w.id); measured != layout.measured.end()) {
        w.leastHeight = w.minimum.height;
        w.minimum.width = std::max(w.minimum.width, measured->second.minimum.width);
        w.minimum.height = measured->second.minimum.height;
        w.wantedHeight = measured->second.wantedHeight;
        w.wantedStep = measured->second.wantedStep;
        w.lowerWhenWider = measured->second.lowerWhenWider;
        w.heightPerWidth = measured->second.heightPerWidth;
    }
    // No window can ask for more than the whole width.
    w.minimum.width = std::min(w.minimum.width, area.width);
    return w;
}

std::vector<HomeWindow> MeasuredWindows(const HomeLayoutState& layout, const LayoutRect& area)
{
    std::vector<HomeWindow> windows;
    for (const HomeWindow& w : layout.open)
        windows.push_back(MeasuredWindow(layout, w, area));
    return windows;
}

// Where the layout puts the open windows this frame.
std::vector<WindowPlace> LayoutPlaces(const HomeLayoutState& layout)
{
    const LayoutRect area = WindowsArea();
    return LayOutHomes(area, MeasuredWindows(layout, area), TabStripHeight(), layout.split);
}

// The layout of this frame, made before its first window is placed: every
// window of the frame is placed by it, so none is placed for a layout that
// a window opening, closing or measured later in the same frame changed
// (those changes show from the next frame on).
struct FrameLayout {
    HomeLayoutState windows; // the open windows and chosen tabs it was made for
    std::vector<WindowPlace> places;
    uint32_t shownTab[kHomeCount] = {}; // each home's tab shown this frame, once asked
};

FrameLayout& ThisFrame()
{
    static FrameLayout frame;
    return frame;
}

void MakeFrameLayout(const HomeLayoutState& layout)
{
    FrameLayout& frame = ThisFrame();
    frame.windows.open = layout.open;
    frame.places = LayoutPlaces(layout);
    std::fill(std::begin(frame.shownTab), std::end(frame.shownTab), 0u);
}

// The tab the home shows in this frame, decided the first time the frame
// asks, by the tabs chosen then: a tab chosen later in the frame (a window
// opened or brought forward after its home's tab was drawn) shows from the
// next frame, never beside it.
uint32_t FrameShownTab(const HomeLayoutState& layout, WindowHome home)
{
    FrameLayout& frame = ThisFrame();
    uint32_t& shown = frame.shownTab[HomeSlot(home)];
    if (shown == 0) {
        std::copy(std::begin(layout.chosen), std::end(layout.chosen), std::begin(frame.windows.chosen));
        shown = ShownTab(frame.windows, frame.places, home);
    }
    return shown;
}

size_t IndexOf(const HomeLayoutState& layout, uint32_t id)
{
    for (size_t i = 0; i < layout.open.size(); ++i)
        if (layout.open[i].id == id)
            return i;
    return layout.open.size();
}

// Makes the window the chosen tab of its home and of the home it shows in.
bool ChooseWindowTab(HomeLayoutState& layout, uint32_t id)
{
    const size_t i = IndexOf(layout, id);
    if (i == layout.open.size())
        return false;
    const std::vector<WindowPlace> places = LayoutPlaces(layout);
    return ChooseTab(layout, id, places[i].home);
}

// A window placed by hand, or by a ui.ini written at another size, is moved
// back inside the program window, and shrunk when larger than it.
void KeepPlacedWindowInside(uint32_t id)
{
    WindowPlacement window;
    if (!FindLiveWindow(id, window) && !FindSavedWindow(id, window))
        return;
    const LayoutRect area = WindowsArea();
    // A window's own minimum gives way to a small program window.
    CapNextWindowMinimumSize(ImVec2(area.width, area.height));
    const LayoutRect was = ToLayout(window.pos, window.size);
    const LayoutRect inside = KeepInside(was, area);
    if (inside.x != was.x || inside.y != was.y)
        ImGui::SetNextWindowPos(ImVec2(inside.x, inside.y), ImGuiCond_Always);
    if (window.size.x > 0 && window.size.y > 0 && (inside.width != was.width || inside.height != was.height))
        ImGui::SetNextWindowSize(ImVec2(inside.width, inside.height), ImGuiCond_Always);
}

// A window dragged by its title bar that fills most of the program window
// (a tab of the only home, or a large window from an old ui.ini) could not
// move: it shrinks around the pointer, inside the program window. False
// when it needs not.
bool LetDraggedWindowMove(const LayoutSize& minimum, const WindowPlacement& window)
{
    const LayoutRect area = WindowsArea();
    const ImVec2 pointer = ImGui::GetIO().MousePos;
    const LayoutRect was = ToLayout(window.pos, window.size);
    const LayoutRect place = DraggedOutPlace(was, minimum, area, pointer.x, pointer.y);
    if (place.width == was.width && place.height == was.height)
        return false;
    CapNextWindowMinimumSize(ImVec2(area.width, area.height));
    MoveNextWindowAndItsGrab(ImVec2(std::floor(place.x), std::floor(place.y)),
                             ImVec2(std::floor(place.width), std::floor(place.height)));
    return true;
}

// What the layout drew this frame besides its windows: the tab strips, and
// where their tabs were, for a click on one in the next frame.
struct DrawnTab {
    uint32_t strip = 0;
    uint32_t window = 0;
    ImVec2 min;
    ImVec2 max;
};
struct LayoutDrawing {
    std::vector<uint32_t> strips;
    std::vector<DrawnTab> tabs;
    std::vector<uint32_t> unseen; // created this frame: laid out, not drawn until the others made room
    int frame = -1;
};

LayoutDrawing& Drawing()
{
    static LayoutDrawing drawing;
    return drawing;
}

// A click this frame on a tab drawn last frame chooses its window before
// any window is laid out, so that it shows in this frame, whatever holds the
// keyboard (the library takes a click on a tab only when no text field is
// active, and shows its window two frames later).
void TakeTabClick()
{
    LayoutDrawing& drawing = Drawing();
    const bool lastFrame = drawing.frame == ImGui::GetFrameCount() - 1;
    std::vector<DrawnTab> tabs;
    tabs.swap(drawing.tabs);
    drawing.strips.clear();
    drawing.unseen.clear();
    if (!lastFrame)
        return;
    for (const DrawnTab& tab : tabs)
        if (ClickedInWindowRect(tab.strip, tab.min, tab.max)) {
            ChooseHomeTab(tab.window);
            return;
        }
}

float DropTargetSize()
{
    return 2.0f * ImGui::GetFrameHeight();
}

// The homes' drop targets for the window out of its home being dragged,
// and the one the pointer is on.
HomeDropView DropView(const HomeLayoutState& layout)
{
    HomeDropView view;
    if (layout.dragged.id == 0)
        return view;
    const LayoutRect area = WindowsArea();
    view.targets = HomeDropTargets(area, MeasuredWindows(layout, area), MeasuredWindow(layout, layout.dragged, area),
                                   TabStripHeight(), layout.split, DropTargetSize());
    const ImVec2 pointer = ImGui::GetIO().MousePos;
    view.pointed = DropTargetAt(view.targets, pointer.x, pointer.y);
    view.over = DropZoneAt(view.targets, pointer.x, pointer.y);
    return view;
}

// The window out of its home was let go (it was dragged last frame): on a
// home's drop target, it joins that home.
void DropDraggedWindow(HomeLayoutState& layout)
{
    if (layout.dragged.id == 0 || WindowBeingMoved(layout.dragged.id))
        return;
    const HomeDropView view = DropView(layout);
    const HomeWindow dragged = layout.dragged;
    layout.dragged = {};
    WindowPlacement window;
    if (view.pointed < 0 || !PlacedByHand(layout, dragged.id) || !FindLiveWindow(dragged.id, window) ||
        !window.wasActive)
        return;
    JoinHome(layout, dragged, view.targets[view.pointed].home);
    MarkUiIniDirty();
    RequestNextFrame();
}

// The musician's hand on the windows in their homes, seen before any window
// is laid out this frame, so that all of them follow in it: an edge between
// two homes dragged (a window resized there) moves their split, the window
// staying in its home; a window dragged by its title bar leaves its home.
// Any other edge of a window stays where the layout puts it, and a click
// that only focuses a window changes nothing.
void FollowHandOnHomeWindows(HomeLayoutState& layout)
{
    std::vector<WindowPlace> places;
    std::vector<uint32_t> leaving;
    bool splitMoved = false;
    for (size_t i = 0; i < layout.open.size(); ++i) {
        const uint32_t id = layout.open[i].id;
        const auto it = layout.assigned.find(id);
        WindowPlacement window;
        if (it == layout.assigned.end() || !FindLiveWindow(id, window) || !window.wasActive)
            continue;
        LayoutRect was = it->second;
        LayoutRect now = ToLayout(window.pos, window.size);
        const float moved = std::max(std::fabs(now.x - was.x), std::fabs(now.y - was.y));
        const float resized = std::max(std::fabs(now.width - was.width), std::fabs(now.height - was.height));
        if (resized >= 1.0f) {
            if (places.empty())
                places = LayoutPlaces(layout);
            // A tab's top edge stands for its home's, above the tab strip.
            if (places[i].tab) {
                was.y -= TabStripHeight();
                now.y -= TabStripHeight();
                was.height += TabStripHeight();
                now.height += TabStripHeight();
            }
            splitMoved |= MoveSplitWithEdges(layout.split, EdgesBetweenHomes(places, TabStripHeight()),
                                             WindowsArea(), was, now);
        } else if (moved >= 1.0f) {
            leaving.push_back(id);
        }
    }
    for (const uint32_t id : leaving)
        LeaveHome(layout, id);
    if (splitMoved || !leaving.empty()) {
        MarkUiIniDirty();
        RequestNextFrame();
    }
}

// The windows of the last frame stay open; the others are closed. Once a
// frame, before its first window is laid out.
void StartFrame(HomeLayoutState& layout)
{
    if (layout.frame == ImGui::GetFrameCount())
        return;
    if (StartLayoutFrame(layout, ImGui::GetFrameCount(), RestoringLayout())) {
        MarkUiIniDirty();
        RequestNextFrame(); // the others grow into the space
    }
    TakeTabClick();
    DropDraggedWindow(layout);
    FollowHandOnHomeWindows(layout);
    MakeFrameLayout(layout);
}

// A window out of its home stays where the musician puts it, inside the
// program window. While it is dragged, the homes show where it can be
// dropped; one that fills most of the program window shrinks around the
// pointer, so that it moves at the first drag.
void FollowWindowOutOfItsHome(HomeLayoutState& layout, uint32_t id, WindowHome ownHome, const char* windowName)
{
    WindowPlacement window;
    if (WindowBeingMoved(id) && FindLiveWindow(id, window)) {
        if (layout.dragged.id != id)
            RequestNextFrame(); // the drop targets show
        layout.dragged = HomeWindow{};
        layout.dragged.id = id;
        layout.dragged.home = ownHome;
        layout.dragged.minimum = WindowMinimumSize(WindowIdOf(windowName));
        const HomeWindow measured = MeasuredWindow(layout, layout.dragged, WindowsArea());
        if (LetDraggedWindowMove(AtWidth(measured, measured.minimum.width).minimum, window))
            return;
    }
    KeepPlacedWindowInside(id);
}

LayoutIniSection gReadSection = LayoutIniSection::None;

bool ReadOpenSection(const char* name)
{
    const LayoutIniSection section = LayoutIniSectionNamed(name);
    if (section == LayoutIniSection::None)
        return false;
    gReadSection = section;
    return true;
}

void ReadLine(const char* line)
{
    ReadLayoutIniLine(Layout(), gReadSection, line);
}

std::string WriteAll(const char* typeName)
{
    return WriteLayoutIni(Layout(), typeName);
}

const IniSectionHandler kIniHandler = {ReadOpenSection, ReadLine, WriteAll};

} // namespace

HomeRects DefaultHomeRects(ImVec2 workMin, ImVec2 workMax, float frameHeight, const HomeSplit& split)
{
    // The default layout is that of one window in each home.
    const float height = std::max(workMax.y - workMin.y - std::max(frameHeight, 0.0f), 0.0f);
    const LayoutRect work{workMin.x, workMin.y, std::max(workMax.x - workMin.x, 0.0f), height};
    const HomeWindow one[] = {{1, WindowHome::Left, {}}, {2, WindowHome::Right, {}}, {3, WindowHome::Bottom, {}}};
    return ComputeHomeRects(work, one, {}, split);
}

HomeSplit CurrentHomeSplit()
{
    RegisterHomeLayoutSettings();
    return Layout().split;
}

void RegisterHomeLayoutSettings()
{
    if (RegisterIniSectionHandler(kIniType, &kIniHandler)) {
        Layout() = HomeLayoutState();
        Drawing() = LayoutDrawing();
        ThisFrame() = FrameLayout();
    }
}

void SetNextWindowHome(WindowHome ownHome, const char* windowName)
{
    if (!windowName)
        return;
    RegisterHomeLayoutSettings();
    HomeLayoutState& layout = Layout();
    StartFrame(layout);
    const uint32_t id = WindowIdOfName(windowName);
    if (PlacedByHand(layout, id)) {
        FollowWindowOutOfItsHome(layout, id, ownHome, windowName);
        return;
    }
    const WindowHome home = HomeOf(layout, id, ownHome);
    layout.shown.push_back(id);
    if (IndexOf(layout, id) == layout.open.size()) {
        OpenHomeWindow(layout, id, home, WindowMinimumSize(WindowIdOf(windowName)), RestoringLayout());
        MarkUiIniDirty();
        RequestNextFrame(); // the others make room on the next frame
    }
    layout.names[id] = windowName;
    // A window brought forward (SetNextWindowFocus before this call) becomes
    // its home's chosen tab.
    if (NextWindowFocusAsked() && ChooseWindowTab(layout, id)) {
        MarkUiIniDirty();
        RequestNextFrame();
    }
    const FrameLayout& frame = ThisFrame(); // made as the frame started
    const size_t at = IndexOf(frame.windows, id);
    // Opened this frame: it is laid out where it will be but not shown
    // until the others have made room for it, in the next frame.
    const bool waiting = at == frame.windows.open.size();
    const std::vector<WindowPlace> next = waiting ? LayoutPlaces(layout) : std::vector<WindowPlace>();
    const WindowPlace& placed = waiting ? next[IndexOf(layout, id)] : frame.places[at];
    const LayoutRect& place = placed.rect;
    // A tab that is not shown is hidden; its contents are skipped.
    if (!waiting && placed.tab && FrameShownTab(layout, placed.home) != id)
        HideWindowContents(id);
    // Whole pixels, as the library keeps them.
    const ImVec2 pos(std::floor(place.x), std::floor(place.y));
    const ImVec2 minSize = ImGui::GetStyle().WindowMinSize;
    const ImVec2 size(std::max(std::floor(place.Right()) - pos.x, minSize.x),
                      std::max(std::floor(place.Bottom()) - pos.y, minSize.y));
    layout.assigned[id] = {pos.x, pos.y, size.x, size.y};
    // The layout wins over the window's own size limits, so no window
    // reaches over another.
    ImGui::SetNextWindowPos(pos, ImGuiCond_Always);
    ImGui::SetNextWindowSize(size, ImGuiCond_Always);
    DropNextWindowSizeConstraint();
    // A window the library has not made yet cannot be hidden before it
    // begins: it is drawn, and left out of the frame once every window has.
    if (waiting && !HideNextWindowThisFrame(id))
        Drawing().unseen.push_back(id);
}

HomeDropView CurrentHomeDropTargets()
{
    const HomeLayoutState& layout = Layout();
    if (layout.frame != ImGui::GetFrameCount() || !WindowBeingMoved(layout.dragged.id))
        return {};
    return DropView(layout);
}

void KeepCurrentWindowBehindPlacedWindows()
{
    Drawing().strips.push_back(CurrentWindowId());
}

void NoteHomeTabRect(uint32_t windowId, ImVec2 min, ImVec2 max)
{
    LayoutDrawing& drawing = Drawing();
    drawing.tabs.push_back({CurrentWindowId(), windowId, min, max});
    drawing.frame = ImGui::GetFrameCount();
}

void KeepPlacedWindowsInFront()
{
    const HomeLayoutState& layout = Layout();
    if (layout.frame != ImGui::GetFrameCount())
        return;
    const LayoutDrawing& drawing = Drawing();
    for (uint32_t id : drawing.unseen)
        LeaveWindowOutOfThisFrame(id);
    KeepWindowsBehind(
        [&](uint32_t id) {
            return std::find(layout.shown.begin(), layout.shown.end(), id) != layout.shown.end() ||
                   std::find(drawing.strips.begin(), drawing.strips.end(), id) != drawing.strips.end();
        },
        [&](uint32_t id) { return PlacedByHand(layout, id); });
}

std::vector<HomeTabStrip> CurrentHomeTabStrips()
{
    std::vector<HomeTabStrip> strips;
    const HomeLayoutState& layout = Layout();
    if (layout.frame != ImGui::GetFrameCount() || layout.open.empty())
        return strips;
    const FrameLayout& frame = ThisFrame();
    const std::vector<WindowPlace>& places = frame.places;
    for (int home = 0; home < kHomeCount; ++home) {
        HomeTabStrip strip;
        for (size_t i = 0; i < frame.windows.open.size(); ++i) {
            if (HomeSlot(places[i].home) != home || !places[i].tab)
                continue;
            const LayoutRect r = TabStripRect(places[i].rect, TabStripHeight());
            strip.min = ImVec2(std::floor(r.x), std::floor(r.y));
            strip.max = ImVec2(std::floor(r.Right()), std::floor(places[i].rect.y));
            const uint32_t id = frame.windows.open[i].id;
            const auto name = layout.names.find(id);
            strip.tabs.push_back({id, name == layout.names.end() ? std::string() : name->second});
        }
        if (strip.tabs.empty())
            continue;
        strip.home = home;
        strip.chosen = FrameShownTab(layout, static_cast<WindowHome>(home));
        strips.push_back(std::move(strip));
    }
    return strips;
}

void ChooseHomeTab(uint32_t windowId)
{
    if (!ChooseWindowTab(Layout(), windowId))
        return;
    ShowAndFocusWindow(windowId);
    MarkUiIniDirty();
    RequestNextFrame();
}

namespace {

// What this frame's windows told of their heights at other widths, by
// window: their wrapping rows, and a part as tall as a share of its width.
struct WidthNotes {
    std::vector<WrappingRow> rows;
    float heightPerWidth = 0;
    float partInset = 0; // the window's width less the part's
};
struct WindowWidthNotes {
    int frame = -1;
    std::unordered_map<uint32_t, WidthNotes> byWindow;
};

WindowWidthNotes& Notes()
{
    static WindowWidthNotes notes;
    if (notes.frame != ImGui::GetFrameCount()) {
        notes.frame = ImGui::GetFrameCount();
        notes.byWindow.clear();
    }
    return notes;
}

// The window's width less the width available here, as it is without
// scroll bars.
float WindowChrome()
{
    return CurrentRootWindowWidth() - ImGui::GetContentRegionAvail().x - CurrentWindowScrollbarWidth();
}

bool StepsMoved(const std::vector<LayoutSize>& was, const std::vector<LayoutSize>& now)
{
    if (was.size() != now.size())
        return true;
    for (size_t i = 0; i < was.size(); ++i)
        if (std::fabs(was[i].width - now[i].width) >= 1.0f || std::fabs(was[i].height - now[i].height) >= 1.0f)
            return true;
    return false;
}

} // namespace

void NoteCurrentWindowWrappingRow(WrappingRow row)
{
    Notes().byWindow[CurrentRootWindowId()].rows.push_back(std::move(row));
}

void NoteCurrentWindowScrollingRow(float rowWidth, float barHeight)
{
    NoteCurrentWindowWrappingRow({{rowWidth}, 0.0f, WindowChrome(), barHeight, true});
}

void NoteCurrentWindowPartAsTallAsWide(float heightPerWidth)
{
    WidthNotes& notes = Notes().byWindow[CurrentRootWindowId()];
    notes.heightPerWidth = heightPerWidth;
    notes.partInset = WindowChrome();
}

void SetCurrentWindowHomeMinimum(float height, float width, float wantedHeight, float wantedStep)
{
    HomeLayoutState& layout = Layout();
    const uint32_t id = CurrentWindowId();
    // In the frame a window appears its child windows have no size yet (a
    // scroll bar that will not be there): it is measured from the next.
    if (ImGui::IsWindowAppearing()) {
        Notes().byWindow.erase(id);
        RequestNextFrame();
        return;
    }
    // Its heights at its own narrowest and wider, from its wrapping rows and
    // the part as tall as wide: the same whatever width it has now.
    float narrowest = width;
    if (const auto name = layout.names.find(id); name != layout.names.end())
        narrowest = std::max(narrowest,
                             WindowMinimumSize(WindowIdOf(name->second)).width * ImGui::GetFontSize() / 16.0f);
    const float now = ImGui::GetWindowWidth();
    const WidthNotes notes = std::move(Notes().byWindow[id]);
    Notes().byWindow.erase(id);
    const float part = notes.heightPerWidth * std::max(narrowest - notes.partInset, 0.0f);
    const float atNarrowest = HeightAtWidth(notes.rows, height, now, narrowest) + part;
    std::vector<LayoutSize> lower = LowerWhenWider(notes.rows, height, now, narrowest);
    for (LayoutSize& step : lower)
        step.height += part;
    if (wantedHeight > 0)
        wantedHeight += atNarrowest - height;
    height = atNarrowest;

    HomeWindow& measured = layout.measured[id];
    const auto moved = [](float was, float now) { return std::fabs(was - now) >= 1.0f; };
    if (moved(measured.minimum.height, height) || moved(measured.minimum.width, width) ||
        moved(measured.wantedHeight, wantedHeight) || moved(measured.wantedStep, wantedStep) ||
        StepsMoved(measured.lowerWhenWider, lower) || measured.heightPerWidth != notes.heightPerWidth) {
        measured.minimum = {width, height};
        measured.wantedHeight = wantedHeight;
        measured.wantedStep = wantedStep;
        measured.lowerWhenWider = lower;
        measured.heightPerWidth = notes.heightPerWidth;
        RequestNextFrame(); // the layout makes room on the next frame
    }
}

LayoutSize MeasuredHomeMinimum(const char* windowName)
{
    const HomeLayoutState& layout = Layout();
    const auto measured = layout.measured.find(WindowIdOfName(windowName));
    return measured == layout.measured.end() ? LayoutSize{} : measured->second.minimum;
}

float HomeMinimumTop()
{
    return ImGui::GetCursorPosY() - ImGui::GetScrollY();
}

void SetCurrentWindowHomeMinimumBelow(float top, float below, float width)
{
    SetCurrentWindowHomeMinimum(top + below + ImGui::GetStyle().WindowPadding.y, width);
}

float WindowWidthAround(float contentWidth)
{
    return std::ceil(contentWidth + WindowChrome() + ImGui::GetStyle().ScrollbarSize);
}

float FirstTableRowsHeight(int rows)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    return ImGui::GetTextLineHeight() + 2 * style.CellPadding.y +
           rows * (ImGui::GetFrameHeight() + 2 * style.CellPadding.y);
}

bool WindowPlacedByHand(const char* name)
{
    return PlacedByHand(Layout(), WindowIdOfName(name));
}
