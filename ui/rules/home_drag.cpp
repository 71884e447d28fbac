#include "ui/rules/home_drag.h"

#include <algorithm>
#include <cmath>

namespace {

bool Holds(const LayoutRect& r, float x, float y)
{
    return x >= r.x && x < r.Right() && y >= r.y && y < r.Bottom();
}

// Follows one edge of the window: true when it lay on the edge between
// homes at `edge` and was moved, the share then being that of the area past
// its new place.
bool FollowEdge(float edge, float was, float now, float areaEnd, float areaLength, float& share)
{
    if (edge < 0 || areaLength <= 0 || std::fabs(was - edge) > 1.5f || std::fabs(now - was) < 1.0f)
        return false;
    // Never all of it or nothing: 0 is the default split.
    share = std::clamp((areaEnd - now) / areaLength, 0.05f, 0.95f);
    return true;
}

} // namespace

HomeEdges EdgesBetweenHomes(std::span<const WindowPlace> places, float stripHeight)
{
    bool left = false, top = false;
    float rightX = -1, bottomY = -1;
    for (const WindowPlace& p : places) {
        left = left || p.home == WindowHome::Left;
        top = top || p.home != WindowHome::Bottom;
        if (p.home == WindowHome::Right)
            rightX = rightX < 0 ? p.rect.x : std::min(rightX, p.rect.x);
        if (p.home == WindowHome::Bottom) {
            const float y = p.tab ? p.rect.y - stripHeight : p.rect.y;
            bottomY = bottomY < 0 ? y : std::min(bottomY, y);
        }
    }
    return {left ? rightX : -1, top ? bottomY : -1};
}

bool MoveSplitWithEdges(HomeSplit& split, const HomeEdges& edges, const LayoutRect& area, const LayoutRect& was,
                        const LayoutRect& now)
{
    bool moved = false;
    moved |= FollowEdge(edges.x, was.x, now.x, area.Right(), area.width, split.right);
    moved |= FollowEdge(edges.x, was.Right(), now.Right(), area.Right(), area.width, split.right);
    moved |= FollowEdge(edges.y, was.y, now.y, area.Bottom(), area.height, split.bottom);
    moved |= FollowEdge(edges.y, was.Bottom(), now.Bottom(), area.Bottom(), area.height, split.bottom);
    return moved;
}

std::vector<HomeDropTarget> HomeDropTargets(const LayoutRect& area, std::span<const HomeWindow> open,
                                            const HomeWindow& window, float stripHeight, const HomeSplit& split,
                                            float targetSize)
{
    constexpr WindowHome kHomes[] = {WindowHome::Left, WindowHome::Right, WindowHome::Bottom};
    // The zones are the homes' parts with a window in each of them, so that
    // they never overlap, whichever homes are empty now; the window's own
    // size has no part in them (a wide one would leave no zone beside it).
    std::vector<HomeWindow> joined(open.begin(), open.end());
    for (const WindowHome home : kHomes) {
        joined.emplace_back();
        joined.back().home = home;
    }
    const HomeRects zones = ComputeHomeRects(area, joined, {}, split);
    joined.resize(open.size());
    joined.push_back(window);
    std::vector<HomeDropTarget> targets;
    for (const WindowHome home : kHomes) {
        joined.back().home = home;
        HomeDropTarget t;
        t.home = home;
        t.zone = home == WindowHome::Left ? zones.left : home == WindowHome::Right ? zones.right : zones.bottom;
        const float side = std::min({targetSize, t.zone.width, t.zone.height});
        t.target = {std::floor(t.zone.x + (t.zone.width - side) / 2), std::floor(t.zone.y + (t.zone.height - side) / 2),
                    side, side};
        const WindowPlace place = LayOutHomes(area, joined, stripHeight, split).back();
        t.mark = place.tab ? TabStripRect(place.rect, stripHeight) : place.rect;
        if (place.tab)
            t.mark.height += place.rect.height;
        targets.push_back(t);
    }
    return targets;
}

int DropTargetAt(std::span<const HomeDropTarget> targets, float x, float y)
{
    for (size_t i = 0; i < targets.size(); ++i)
        if (targets[i].target.width > 0 && Holds(targets[i].target, x, y))
            return static_cast<int>(i);
    return -1;
}

int DropZoneAt(std::span<const HomeDropTarget> targets, float x, float y)
{
    for (size_t i = 0; i < targets.size(); ++i)
        if (Holds(targets[i].zone, x, y))
            return static_cast<int>(i);
    return -1;
}
