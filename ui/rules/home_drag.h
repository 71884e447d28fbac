#pragma once
// What the musician's drags do to the homes, without drawing: the edge
// between two homes dragged moves their split; a window out of its home,
// dragged by its title bar, joins the home whose drop target it is let go
// on.
#include <span>
#include <vector>

#include "ui/rules/home_layout.h"

// The edges between the homes as the layout shows them: x where the right
// home starts, y where the bottom home starts (its tab strip included); -1
// where there is no such edge (a home without windows, or joined).
struct HomeEdges {
    float x = -1;
    float y = -1;
};
HomeEdges EdgesBetweenHomes(std::span<const WindowPlace> places, float stripHeight);

// A window of a home was resized by hand from `was` to `now`: each of its
// edges that lay on an edge between homes moves that split with it, as a
// share of the area (the other edges are the layout's). False when none
// did.
bool MoveSplitWithEdges(HomeSplit& split, const HomeEdges& edges, const LayoutRect& area, const LayoutRect& was,
                        const LayoutRect& now);

// Where a window out of its home can be dropped to join a home.
struct HomeDropTarget {
    WindowHome home = WindowHome::Left;
    LayoutRect zone;   // the home's part of the area, were it to have a window
    LayoutRect target; // the square in its middle the window is let go on
    LayoutRect mark;   // where the window would go: a tile of it, or the home of its tabs
};

// One target per home for the window (its home field aside), were it to join
// that home among the open windows, laid out as LayOutHomes does.
std::vector<HomeDropTarget> HomeDropTargets(const LayoutRect& area, std::span<const HomeWindow> open,
                                            const HomeWindow& window, float stripHeight, const HomeSplit& split,
                                            float targetSize);

// The index of the target whose square holds the point, or -1.
int DropTargetAt(std::span<const HomeDropTarget> targets, float x, float y);
// The index of the target whose zone holds the point, or -1.
int DropZoneAt(std::span<const HomeDropTarget> targets, float x, float y);
