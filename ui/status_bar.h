#pragma once
// The one-line bar along the bottom of the main window: at its right end the
// log alert, the update link, the tempo lock and the internal clock tempo.
#include <cstdint>
#include <string>
#include <vector>

#include "core/log.h"
#include "model/editor_state.h"
#include "model/theme_palette.h"

inline constexpr int kMinTempoBpm = 20;
inline constexpr int kMaxTempoBpm = 300;

struct LogAlert {
    int errors = 0;
    int warnings = 0;
    std::string label;                   // warning glyph, space, errors + warnings; empty without any
    ThemeColor color = ThemeColor_Warning; // Error while there is an error
};

// From the history's counts: nothing is scanned per frame.
LogAlert CountLogAlerts(const LogHistoryRing& history);
// A click on the alert: the log opens showing exactly the kinds present;
// the info and debug filters stay.
void OpenLogForAlert(EditorState& state, const LogAlert& alert);
int ClampTempoBpm(int bpm);
// "%d bpm"
std::string TempoText(int bpm);

// Once per frame, after every window.
void DrawStatusBar();
