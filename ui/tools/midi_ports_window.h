#pragma once
// The MIDI ports window: every port of the master list with its direction,
// endpoint, name and type; switch it on or off, rename it, remove it once it
// is gone from the system. Every change reaches config.json at once.
// UI thread only.

void DrawMidiPortsWindow();
// Opens the window (brought to the front on its next frame).
void ShowMidiPortsWindow();
