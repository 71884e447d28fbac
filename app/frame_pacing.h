#pragma once
#include <cstdint>

// When the shown window draws. It draws only when something can have changed:
// input or a window event (and a few frames after, which Dear ImGui needs to
// settle hover, clicks and its own fades), something it shows that another
// thread changed (a log line, ports, a remote Program Change, the tempo...;
// MIDI activity of the routes on screen and notes played at most about 30
// times a second), or a frame a widget asked for (ui/frame_requests.h). Frames
// that no input asked for come at most about 60 times a second and leave the
// loop twice as long as they took, so a slow renderer (software OpenGL) takes
// at most a third of the time from the UI event pump and the MIDI threads. Between frames the loop
// waits for events, waking at least every kPumpIntervalMs to run the pump, as
// the hidden window does. UI thread only.

inline constexpr int kSettleFrames = 3;              // a click takes three frames
inline constexpr uint64_t kSettleMs = 250;           // Dear ImGui's own fades (a modal's dimming) last 1/6 s
inline constexpr uint64_t kUnaskedFrameMs = 16;      // frames no input asked for: at most ~60 a second
inline constexpr uint64_t kUnaskedRestFactor = 2;    // and the loop rests twice as long as they took
inline constexpr uint64_t kPumpIntervalMs = 10;      // the pump runs at least this often, drawn or not

struct FramePacing {
    int settleFrames = kSettleFrames; // frames still owed after the last input (the first frames too)
    uint64_t settleUntilMs = 0;       // and every frame until then; 0 = from the first frame
    bool changed = false;             // something shown changed since the last frame
    bool activityChanged = false;     // an indicator the engine moves changed (kActivityFrameMs apart)
    uint64_t requestedMs = 0;         // earliest frame a widget asked for (0 = next, max = none)
    uint64_t lastStartMs = 0;         // the last frame's start and end
    uint64_t lastEndMs = 0;
};

// Input or a window event at nowMs.
void NoteInput(FramePacing& pacing, uint64_t nowMs);
// Something the window shows changed.
void NoteShownChange(FramePacing& pacing);
// An indicator the engine keeps moving changed (a lamp, a beat, notes):
// shown at most every kActivityFrameMs.
void NoteActivityChange(FramePacing& pacing);
// A frame was drawn from startMs to endMs; `requestedMs` is what the widgets
// asked for while it drew (TakeRequestedFrameMs).
void NoteFrameDrawn(FramePacing& pacing, uint64_t startMs, uint64_t endMs, uint64_t requestedMs);
// When the next frame is due: at or before nowMs = draw now; the maximum
// value = nothing wants one.
uint64_t NextFrameDueMs(const FramePacing& pacing, uint64_t nowMs);
// How long the loop may wait for events before its next pass.
uint32_t IdleWaitMs(const FramePacing& pacing, uint64_t nowMs);
