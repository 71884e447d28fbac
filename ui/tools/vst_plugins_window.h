#pragma once
// The running instances of the companion plug-in, one table row each, with a
// button that opens an instance's route settings for editing.

// The filter box's text, empty at start and never saved.
char* VstFilterBuffer();
constexpr int kVstFilterBufferSize = 128;

// The row filter: the display name contains the filter text (ASCII letters
// compared without case); everything passes an empty filter.
struct VstInstance;
bool VstInstanceMatchesFilter(const VstInstance& instance);

void DrawVstPluginsWindow();
