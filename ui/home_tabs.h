#pragma once
// The tab strip at the top of each home whose windows became tabs (there was
// no room to tile them at their minimums): one tab per window in opening
// order, with the window's title; a click shows that window in the home.

// After every region window of the frame.
void DrawHomeTabStrips();
