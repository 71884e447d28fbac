#pragma once
// Where the open editor and tool windows go in the program window, without
// drawing. Each window has a home (left, right or bottom, the default
// layout's three parts) and a minimum useful size. The first window of a
// home gets the home's part; each later one takes space from the largest
// place it fits in, its own home's first. When a window fits nowhere at its
// minimum, its home shows all its windows as tabs instead: a tab strip at
// the home's top and each window below it at the home's full size (only the
// chosen one is shown). Closing a window gives its space back to its
// neighbours: the layout is made again from the windows still open, in the
// order they were opened.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

enum class WindowHome : uint8_t { Left, Right, Bottom };
inline constexpr int kHomeCount = 3;

struct LayoutRect {
    float x = 0, y = 0, width = 0, height = 0;
    float Right() const { return x + width; }
    float Bottom() const { return y + height; }
};

struct LayoutSize {
    float width = 0, height = 0;
};

struct HomeWindow {
    uint32_t id = 0;
    WindowHome home = WindowHome::Left;
    LayoutSize minimum;     // what its contents need at their narrowest: measured by the window, or its usual minimum
    float wantedHeight = 0; // more room it is better with (more rows), given where it fits
    float wantedStep = 0;   // a row of that room: given in whole rows (0: all of it or none)
    // Less height its contents need where it is wider (a toolbar wraps into
    // fewer rows): at least `width` wide, it needs `height`. Widths rise and
    // heights fall along the list; all are below minimum.height.
    std::vector<LayoutSize> lowerWhenWider = {};
    // More height where it is wider (keys a tenth of their width tall): this
    // much for each pixel beyond minimum.width.
    float heightPerWidth = 0;
    float leastHeight = 0; // never less, at any width
};

// The window as it is at this width alone: its minimum height and wanted
// height with what it needs no more there taken off and what it needs more
// added. Every height the layout weighs comes from here, at the width the
// arrangement being weighed would give the window, and the same width gives
// the same answer whatever width the window was drawn at last: the layout
// is a function of the program window's size and of what the windows said
// they need at each width, not of where they were, so it cannot go back
// and forth between two arrangements from one frame to the next.
HomeWindow AtWidth(const HomeWindow& w, float width);

// The rows a row of items (widths, spacing between them) wraps into in the
// width available: each item stays on its row while it fits.
int WrappedRows(std::span<const float> itemWidths, float spacing, float available);

// Where a window with toolbars needs less height as it widens: each toolbar
// (its items' widths and spacing, the window's width less the toolbar's,
// its row height) wraps into fewer rows. heightAtWidth is the height the
// window measured at measuredWidth; the result starts at minimumWidth.
struct WrappingRow {
    std::vector<float> itemWidths;
    float spacing = 0;
    float inset = 0;     // the window's width less the width the row has
    float rowHeight = 0; // a row of items and the spacing below it
    // One line that scrolls sideways instead of wrapping: where it does not
    // fit, a scroll bar rowHeight high shows below it.
    bool scrolls = false;
};
// Whether a line of items this wide scrolls in the width available.
bool RowScrolls(float rowWidth, float available);
// The rows it takes in a window this wide (a scroll bar counts as a row).
int RowsAtWidth(const WrappingRow& row, float width);
// The height needed at minimumWidth, and the lower heights of wider widths.
float HeightAtWidth(std::span<const WrappingRow> rows, float measuredHeight, float measuredWidth, float width);
std::vector<LayoutSize> LowerWhenWider(std::span<const WrappingRow> rows, float measuredHeight, float measuredWidth,
                                       float minimumWidth);

// The height a window asks for of a room: its wanted height, less whole
// rows while that is more than the room, never below its minimum (where
// even that is more, the minimum).
float WantedWithin(const HomeWindow& w, float room);

struct WindowPlace {
    LayoutRect rect;
    bool stacked = false; // on top of another window: the work area itself is too small
    bool tab = false;     // a tab of its home: rect is the home below the tab strip
    WindowHome home = WindowHome::Left; // the home it is shown in: its own, unless homes were joined
};

// The tab strip above a tab's place.
LayoutRect TabStripRect(const LayoutRect& tabPlace, float stripHeight);

// Where the musician dragged the edges between the homes: the right home's
// share of the width and the bottom home's share of the height. 0 keeps the
// default: 40 %, and the bottom home gives the homes above it the rows their
// windows want.
struct HomeSplit {
    float right = 0;
    float bottom = 0;
};

// The three homes' parts of the work area when these homes have windows:
// the bottom takes 40 % of the height and the right 40 % of the rest, each
// widened or narrowed so the homes' largest minimums (with a tab strip's
// height added for a home shown as tabs) fit where they can, the bottom's
// first; the bottom gives the homes above it the rows their windows want
// beyond their minimums, as many whole rows as it can spare above its own
// minimum. A home without windows leaves its space to the others. Where
// the musician moved a split, it holds as far as the homes' minimums allow.
struct HomeRects {
    LayoutRect left, right, bottom;
};
HomeRects ComputeHomeRects(const LayoutRect& work, std::span<const HomeWindow> windows,
                           const std::array<float, kHomeCount>& extraHeight = {}, const HomeSplit& split = {});

// One place per window, in the same order, all inside the work area; none
// smaller than its minimum unless the work area itself is. stripHeight is
// the height of a tabbed home's tab strip. Where the work area is too small
// for the windows at their minimums in three homes, the right home's
// windows join the left home's, and then the bottom's too, as tabs of fewer
// homes rather than windows over each other.
std::vector<WindowPlace> LayOutHomes(const LayoutRect& work, std::span<const HomeWindow> windows,
                                     float stripHeight, const HomeSplit& split = {});

// The rectangle moved (and, when larger, shrunk) to lie inside the area.
LayoutRect KeepInside(const LayoutRect& rect, const LayoutRect& area);

// Where a window dragged out of its home goes on: one that filled most of
// the area could not move inside it, so it takes 60 % of the area's width
// and height (never less than its minimum), shrunk around the point it is
// dragged by (grabX, grabY), which stays at the same place of it.
LayoutRect DraggedOutPlace(const LayoutRect& was, const LayoutSize& minimum, const LayoutRect& area, float grabX,
                           float grabY);

// The height of a list down to its first rows (a window's minimum shows
// them): its header's bottom and the rows drawn below it (rows are alike, so
// each is their average); the header's bottom alone when none were drawn.
float FirstRowsBottom(float headerBottom, float rowsBottom, int rowsDrawn, int rowsWanted);

// The minimum useful size of a window, by its id (the part after "###" of
// its name), at a 16 px font: room for its main control and a few rows.
LayoutSize WindowMinimumSize(std::string_view windowId);
