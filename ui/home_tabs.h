#pragma once
// The tab strip at the top of each home whose windows became tabs (there was
// no room to tile them at their minimums): one tab per window in opening
// order, with the window's title; a click shows that window in the home.

// While a window out of its home is dragged, each home shows a drop
// target in its middle; with the pointer on one, the place the window would
// take there is marked.
//
// After every region window of the frame: the tab strips and the drop
// targets.
void DrawHomeTabStrips();
