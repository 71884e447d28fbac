#include "ui/rules/home_layout.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

int HomeIndex(WindowHome home)
{
    return static_cast<int>(home);
}

float Area(const LayoutRect& r)
{
    return r.width * r.height;
}

LayoutSize Needs(const HomeWindow& w, bool wanted)
{
    return {w.minimum.width, wanted ? std::max(w.minimum.height, w.wantedHeight) : w.minimum.height};
}

// Splits a window's place between it (keep) and a newcomer (give, right or
// below), both at least their minimums (or wanted heights) at the widths
// they get, along the longer side first. The newcomer gets half when halves
// are large enough.
bool SplitPlace(const LayoutRect& r, const HomeWindow& owner, const HomeWindow& newcomer, bool wanted,
                LayoutRect& keep, LayoutRect& give)
{
    const bool widthFirst = r.width >= r.height;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool alongWidth = (attempt == 0) == widthFirst;
        const float length = alongWidth ? r.width : r.height;
        const float ownerLength =
            alongWidth ? owner.minimum.width : Needs(AtWidth(owner, r.width), wanted).height;
        const float newLength =
            alongWidth ? newcomer.minimum.width : Needs(AtWidth(newcomer, r.width), wanted).height;
        if (length < ownerLength + newLength)
            continue;
        const float given = std::floor(std::clamp(length / 2, newLength, length - ownerLength));
        keep = r;
        give = r;
        if (alongWidth) {
            keep.width = r.width - given;
            give.x = keep.Right();
            give.width = given;
        } else {
            keep.height = r.height - given;
            give.y = keep.Bottom();
            give.height = given;
        }
        const LayoutSize ownerNeeds = Needs(AtWidth(owner, keep.width), wanted);
        const LayoutSize newNeeds = Needs(AtWidth(newcomer, give.width), wanted);
        if (keep.height + 0.5f < ownerNeeds.height || give.height + 0.5f < newNeeds.height ||
            keep.width + 0.5f < ownerNeeds.width || give.width + 0.5f < newNeeds.width)
            continue;
        return true;
    }
    return false;
}

} // namespace

float WantedWithin(const HomeWindow& w, float room)
{
    float wanted = std::max(w.minimum.height, w.wantedHeight);
    if (w.wantedStep > 0)
        while (wanted > room + 0.5f && wanted - w.wantedStep >= w.minimum.height - 0.5f)
            wanted -= w.wantedStep;
    return wanted;
}

HomeWindow AtWidth(const HomeWindow& w, float width)
{
    HomeWindow at = w;
    float height = w.minimum.height;
    for (const LayoutSize& step : w.lowerWhenWider)
        if (width + 0.5f >= step.width)
            height = std::min(height, step.height);
    height += w.heightPerWidth * std::max(width - w.minimum.width, 0.0f);
    const float least = std::max(height, w.leastHeight);
    if (at.wantedHeight > 0)
        at.wantedHeight = std::max(at.wantedHeight + height - w.minimum.height, least);
    at.minimum.height = least;
    at.lowerWhenWider.clear();
    at.heightPerWidth = 0;
    return at;
}

int WrappedRows(std::span<const float> itemWidths, float spacing, float available)
{
    int rows = 0;
    float lineWidth = 0;
    for (const float width : itemWidths) {
        if (rows > 0 && lineWidth + spacing + width <= available + 0.5f) {
            lineWidth += spacing + width;
        } else {
            ++rows;
            lineWidth = width;
        }
    }
    return rows;
}

bool RowScrolls(float rowWidth, float available)
{
    return rowWidth > available + 0.5f;
}

int RowsAtWidth(const WrappingRow& row, float width)
{
    if (!row.scrolls)
        return WrappedRows(row.itemWidths, row.spacing, width - row.inset);
    float line = 0;
    for (size_t i = 0; i < row.itemWidths.size(); ++i)
        line += row.itemWidths[i] + (i > 0 ? row.spacing : 0.0f);
    return RowScrolls(line, width - row.inset) ? 2 : 1;
}

float HeightAtWidth(std::span<const WrappingRow> rows, float measuredHeight, float measuredWidth, float width)
{
    float height = measuredHeight;
    for (const WrappingRow& row : rows)
        height += row.rowHeight * float(RowsAtWidth(row, width) - RowsAtWidth(row, measuredWidth));
    return height;
}

std::vector<LayoutSize> LowerWhenWider(std::span<const WrappingRow> rows, float measuredHeight, float measuredWidth,
                                       float minimumWidth)
{
    // The rows change only where a run of items just fits.
    std::vector<float> widths;
    for (const WrappingRow& row : rows)
        for (size_t first = 0; first < row.itemWidths.size(); ++first) {
            float run = 0;
            for (size_t last = first; last < row.itemWidths.size(); ++last) {
                run += row.itemWidths[last] + (last > first ? row.spacing : 0.0f);
                if (run + row.inset > minimumWidth)
                    widths.push_back(std::ceil(run + row.inset));
            }
        }
    std::sort(widths.begin(), widths.end());
    std::vector<LayoutSize> steps;
    float last = HeightAtWidth(rows, measuredHeight, measuredWidth, minimumWidth);
    for (const float width : widths) {
        const float height = HeightAtWidth(rows, measuredHeight, measuredWidth, width);
        if (height < last - 0.5f) {
            steps.push_back({width, height});
            last = height;
        }
    }
    return steps;
}

HomeRects ComputeHomeRects(const LayoutRect& work, std::span<const HomeWindow> windows,
                           const std::array<float, kHomeCount>& extraHeight, const HomeSplit& split)
{
    std::array<bool, kHomeCount> has{};
    std::array<float, kHomeCount> widthNeed{};
    for (const HomeWindow& w : windows) {
        const int h = HomeIndex(w.home);
        has[h] = true;
        widthNeed[h] = std::max(widthNeed[h], w.minimum.width);
    }
    const bool hasLeft = has[HomeIndex(WindowHome::Left)];
    const bool hasRight = has[HomeIndex(WindowHome::Right)];
    const bool hasBottom = has[HomeIndex(WindowHome::Bottom)];
    const float width = std::max(work.width, 0.0f);
    const float height = std::max(work.height, 0.0f);

    float rightWidth = 0;
    if (hasRight && !hasLeft) {
        rightWidth = width;
    } else if (hasRight) {
        const float share = split.right > 0 ? split.right : 0.4f;
        rightWidth = std::min(width * share, width - widthNeed[HomeIndex(WindowHome::Left)]);
        rightWidth = std::clamp(std::max(rightWidth, widthNeed[HomeIndex(WindowHome::Right)]), 0.0f, width);
    }
    // Each window's heights as its home's width makes them.
    const std::array<float, kHomeCount> homeWidth = {width - rightWidth, rightWidth, width};
    const auto atHome = [&](const HomeWindow& w) { return AtWidth(w, homeWidth[HomeIndex(w.home)]); };
    float bottomHeightNeed = 0;
    for (const HomeWindow& w : windows)
        if (w.home == WindowHome::Bottom)
            bottomHeightNeed = std::max(bottomHeightNeed, atHome(w).minimum.height + extraHeight[HomeIndex(w.home)]);

    float bottomHeight = 0;
    if (hasBottom && !hasLeft && !hasRight) {
        bottomHeight = height;
    } else if (hasBottom) {
        // The homes above get their windows' minimums and what they want
        // beyond, as far as whole rows of it fit above the bottom home's
        // minimum; a split the musician chose leaves them their minimums.
        const bool chosen = split.bottom > 0;
        float topNeed = 0;
        for (const HomeWindow& w : windows) {
            const float extra = extraHeight[HomeIndex(w.home)];
            if (w.home == WindowHome::Bottom)
                continue;
            const HomeWindow at = atHome(w);
            const float need = chosen ? at.minimum.height : WantedWithin(at, height - bottomHeightNeed - extra);
            topNeed = std::max(topNeed, need + extra);
        }
        bottomHeight = std::min(height * (chosen ? split.bottom : 0.4f), height - topNeed);
        bottomHeight = std::clamp(std::max(bottomHeight, bottomHeightNeed), 0.0f, height);
    }
    const float topHeight = height - bottomHeight;
    HomeRects rects;
    rects.left = {work.x, work.y, width - rightWidth, topHeight};
    rects.right = {work.x + width - rightWidth, work.y, rightWidth, topHeight};
    rects.bottom = {work.x, work.y + topHeight, width, bottomHeight};
    return rects;
}

LayoutRect KeepInside(const LayoutRect& rect, const LayoutRect& area)
{
    LayoutRect r = rect;
    r.width = std::min(r.width, std::max(area.width, 0.0f));
    r.height = std::min(r.height, std::max(area.height, 0.0f));
    r.x = std::clamp(r.x, area.x, area.Right() - r.width);
    r.y = std::clamp(r.y, area.y, area.Bottom() - r.height);
    return r;
}

LayoutRect DraggedOutPlace(const LayoutRect& was, const LayoutSize& minimum, const LayoutRect& area, float grabX,
                           float grabY)
{
    constexpr float kLarge = 2.0f / 3.0f, kFloating = 0.6f;
    if (was.width <= 0 || was.height <= 0 ||
        (was.width <= area.width * kLarge && was.height <= area.height * kLarge))
        return was;
    LayoutRect r;
    r.width = std::max(std::min(was.width, area.width * kFloating), minimum.width);
    r.height = std::max(std::min(was.height, area.height * kFloating), minimum.height);
    r.x = grabX - (grabX - was.x) * r.width / was.width;
    r.y = grabY - (grabY - was.y) * r.height / was.height;
    return KeepInside(r, area);
}

namespace {

struct Tile {
    LayoutRect rect;
    size_t window;
    WindowHome home;
};

constexpr size_t kAllFit = static_cast<size_t>(-1);

// Tiles the windows of the homes that are not tabbed: the first window of a
// home has the home's part, each later one (in opening order) half of the
// largest place it fits in, its own home's first. Returns the first window
// that fits nowhere, or kAllFit.
size_t TileWindows(const HomeRects& homes, std::span<const HomeWindow> windows,
                   const std::array<bool, kHomeCount>& tabbed, std::vector<Tile>& tiles)
{
    const LayoutRect* homeRect[kHomeCount] = {&homes.left, &homes.right, &homes.bottom};
    std::array<bool, kHomeCount> homeTaken{};
    std::vector<bool> first(windows.size(), false);
    for (size_t i = 0; i < windows.size(); ++i) {
        const int h = HomeIndex(windows[i].home);
        if (!tabbed[h] && !homeTaken[h]) {
            homeTaken[h] = true;
            first[i] = true;
            tiles.push_back({*homeRect[h], i, windows[i].home});
        }
    }
    for (size_t i = 0; i < windows.size(); ++i) {
        const HomeWindow& w = windows[i];
        if (first[i] || tabbed[HomeIndex(w.home)])
            continue;
        std::vector<size_t> order(tiles.size());
        for (size_t t = 0; t < order.size(); ++t)
            order[t] = t;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            const bool aHome = tiles[a].home == w.home, bHome = tiles[b].home == w.home;
            if (aHome != bHome)
                return aHome;
            const float aArea = Area(tiles[a].rect), bArea = Area(tiles[b].rect);
            if (std::fabs(aArea - bArea) >= 1.0f)
                return aArea > bArea;
            // Of two alike, the one whose window needs less gives.
            const LayoutSize& aNeeds = windows[tiles[a].window].minimum;
            const LayoutSize& bNeeds = windows[tiles[b].window].minimum;
            return aNeeds.width * aNeeds.height < bNeeds.width * bNeeds.height;
        });
        // A split that leaves both the height they want comes first, then
        // one that leaves them their minimums.
        bool split = false;
        for (const bool wanted : {true, false}) {
            for (size_t t = 0; t < order.size() && !split; ++t) {
                const Tile tile = tiles[order[t]];
                LayoutRect keep, give;
                if (SplitPlace(tile.rect, windows[tile.window], w, wanted, keep, give)) {
                    tiles[order[t]].rect = keep;
                    tiles.push_back({give, i, tile.home});
                    split = true;
                }
            }
            if (split)
                break;
        }
        if (!split)
            return i;
    }
    return kAllFit;
}

} // namespace

LayoutRect TabStripRect(const LayoutRect& tabPlace, float stripHeight)
{
    return {tabPlace.x, tabPlace.y - stripHeight, tabPlace.width, stripHeight};
}

namespace {

// The layout in the windows' homes as given.
std::vector<WindowPlace> LayOutGivenHomes(const LayoutRect& work, std::span<const HomeWindow> windows,
                                          float stripHeight, const HomeSplit& split)
{
    // A window that fits nowhere turns its home into tabs, and the layout is
    // made again with room for that home's tab strip and without its space
    // to take from.
    std::array<bool, kHomeCount> tabbed{};
    std::array<float, kHomeCount> strips{};
    HomeRects homes;
    std::vector<Tile> tiles;
    for (int round = 0; round <= kHomeCount; ++round) {
        homes = ComputeHomeRects(work, windows, strips, split);
        tiles.clear();
        const size_t misfit = TileWindows(homes, windows, tabbed, tiles);
        if (misfit == kAllFit)
            break;
        const int h = HomeIndex(windows[misfit].home);
        tabbed[h] = true;
        strips[h] = stripHeight;
    }
    const LayoutRect* homeRect[kHomeCount] = {&homes.left, &homes.right, &homes.bottom};
    std::vector<WindowPlace> places(windows.size());
    for (const Tile& tile : tiles)
        places[tile.window].rect = tile.rect;
    for (size_t i = 0; i < windows.size(); ++i) {
        const int h = HomeIndex(windows[i].home);
        places[i].home = windows[i].home;
        if (!tabbed[h])
            continue;
        const LayoutRect& home = *homeRect[h];
        const float strip = std::min(stripHeight, home.height);
        places[i].rect = {home.x, home.y + strip, home.width, home.height - strip};
        places[i].tab = true;
    }
    // A tile smaller than its window's minimum (the work area is small)
    // grows to it and lies over its neighbours.
    for (size_t i = 0; i < windows.size(); ++i) {
        WindowPlace& place = places[i];
        if (place.tab)
            continue;
        const LayoutSize minimum =
            AtWidth(windows[i], std::max(place.rect.width, windows[i].minimum.width)).minimum;
        if (place.rect.width + 0.5f < minimum.width || place.rect.height + 0.5f < minimum.height) {
            place.rect.width = std::max(place.rect.width, minimum.width);
            place.rect.height = std::max(place.rect.height, minimum.height);
            place.stacked = true;
        }
        place.rect = KeepInside(place.rect, work);
    }
    return places;
}

// Every window at least its minimum, none over another.
bool EveryWindowFits(std::span<const WindowPlace> places, std::span<const HomeWindow> windows)
{
    for (size_t i = 0; i < places.size(); ++i)
        if (places[i].stacked || places[i].rect.width + 0.5f < windows[i].minimum.width ||
            places[i].rect.height + 0.5f < AtWidth(windows[i], places[i].rect.width).minimum.height)
            return false;
    return true;
}

} // namespace

std::vector<WindowPlace> LayOutHomes(const LayoutRect& work, std::span<const HomeWindow> windows, float stripHeight,
                                     const HomeSplit& split)
{
    std::vector<WindowPlace> places = LayOutGivenHomes(work, windows, stripHeight, split);
    // Too small for three homes: the right home joins the left (too narrow),
    // or else the bottom does (too low), or else both.
    const WindowHome kJoins[][2] = {{WindowHome::Right, WindowHome::Right},
                                    {WindowHome::Bottom, WindowHome::Bottom},
                                    {WindowHome::Right, WindowHome::Bottom}};
    for (const auto& join : kJoins) {
        if (EveryWindowFits(places, windows))
            break;
        std::vector<HomeWindow> joined(windows.begin(), windows.end());
        bool moved = false;
        for (HomeWindow& w : joined)
            if (w.home == join[0] || w.home == join[1]) {
                w.home = WindowHome::Left;
                moved = true;
            }
        if (moved)
            places = LayOutGivenHomes(work, joined, stripHeight, split);
    }
    return places;
}

float FirstRowsBottom(float headerBottom, float rowsBottom, int rowsDrawn, int rowsWanted)
{
    if (rowsDrawn <= 0)
        return headerBottom;
    return headerBottom + rowsWanted * std::max(rowsBottom - headerBottom, 0.0f) / rowsDrawn;
}

LayoutSize WindowMinimumSize(std::string_view windowId)
{
    // Editors need their toolbar and a few rows; lists their header and
    // first rows (the routing window tells how high it needs to be, as its
    // toolbar may wrap); the keyboard the width that gives its white keys
    // 60 px of height (a tenth of the width).
    struct Row {
        std::string_view idPrefix;
        LayoutSize size;
    };
    static constexpr Row kRows[] = {
        {"routing", {300, 300}},           {"route_config_", {300, 220}},     {"modifier_editor_", {300, 280}},
        {"processor_editor_", {300, 280}}, {"modifier_preview_", {240, 240}}, {"midi_ports", {280, 300}},
        {"onscreen_keyboard", {640, 160}},
    };
    for (const Row& row : kRows)
        if (windowId.substr(0, row.idPrefix.size()) == row.idPrefix)
            return row.size;
    return {280, 180};
}
