#pragma once
// A row of tool buttons that wraps instead of running past the window's
// right edge, whatever the captions' language: an item stays on the row when
// its width (as drawn in the last frame) fits beside the one before, else it
// starts the next line. UI thread only.
//
//   BeginToolbar("routing_toolbar");
//   ToolbarItem(); if (KnobButton(...)) ...;
//   ToolbarItem(); FilterOptionsButton(...);
//   EndToolbar();
//
// Each item is reported to the test probe as "##toolbar_item" with the
// toolbar's id as its label.

void BeginToolbar(const char* id);
// A toolbar that keeps all its items on one row, for a place that scrolls
// sideways (the keyboard's controls above its keys).
void BeginToolbarRow(const char* id);
// Before each item of the toolbar.
void ToolbarItem();
void EndToolbar();

// Inside a toolbar of a low program window: its items leave their captions
// out (their tooltips name them), so the windows keep room for what they
// show below.
bool ToolbarCaptionsDropped();
