#pragma once
// The log window: this run's log records, newest first, filtered by level,
// with web addresses as links. UI thread only.
#include <string_view>

void DrawLogWindow();

// Opens a clicked address; the desktop's browser (Platform::OpenUrl, which
// spawns xdg-open with an argument vector) unless a test replaces it.
using LogLinkOpener = bool (*)(std::string_view address);
extern LogLinkOpener LogWindowOpenLink;
