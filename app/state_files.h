#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/window_state.h"

// The files that keep the user's state between runs are written when what
// they hold changes, not only at quit, so that a crash, a kill or a power cut
// loses at most the last few seconds: settings.json, editor.json,
// remote-control.json, config.json and window.json (ui.ini is written when
// Dear ImGui asks for it, ui/ui_ini.h). Each is looked at every half second
// and written 2 s after its last change, or 10 s after its first unsaved one
// while it keeps changing, by the file's own atomic writer. Looks 2 s or more
// apart (a frame that a software renderer takes seconds to draw) write a
// change at the look that sees it: waiting for the next would only lose more,
// and one write a look is no more than the rest allows. A write that failed
// (a full disk, a read-only file, a link that leads nowhere), ui.ini's too,
// is tried again at every look until it is written, so the change is on the
// disk soon after the cause is gone, not at the next change or the quit; it
// is told once, not at every try (core/state_file_save.h). The quit writes
// them all as before. UI thread only.

inline constexpr uint64_t kStateLookIntervalMs = 500;
inline constexpr uint64_t kStateSaveDelayMs = 2000;
inline constexpr uint64_t kStateSaveLongestDelayMs = 10000;

struct StateFileWatch {
    const char* name = "";                        // its file in the data folder
    std::string (*text)() = nullptr;               // what the file would hold now (compact JSON)
    bool (*save)() = nullptr;                     // the file's own writer
    size_t savedHash = 0;            // of the text last written, or there at the start
    size_t seenHash = 0;             // of the text at the last look
    uint64_t firstChangeMs = 0;      // the first change not written yet; 0 = none
    uint64_t lastChangeMs = 0;
    bool failing = false; // the last write failed: tried at every look until one is written
};

struct StateFiles {
    std::vector<StateFileWatch> watches;
    uint64_t nextLookMs = 0;
    uint64_t lastLookMs = 0;
    std::optional<WindowState> window; // the window's last known place, for window.json
};

StateFiles& GetStateFiles();

// After start-up: what is in memory now counts as saved.
void StartWatchingStateFiles(uint64_t nowMs);
// True when the next look is due: the main loop then notes the window's place first.
bool StateFilesLookDue(uint64_t nowMs);
// Every pass of the main loop: looks when due and writes what has settled, or
// what failed to be written before. Returns how many files were written.
int SaveChangedStateFiles(uint64_t nowMs);

// window.json from the window's last known place, without asking the display.
bool SaveLastWindowPlace();
