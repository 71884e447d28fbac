#pragma once
// The keyboard Dear ImGui sees, taken from SDL's key and text events. Dear
// ImGui 1.86 reads keys as held states once a frame, so a key pressed and
// released between two frames (a quick tap, `xdotool key`, any key on a slow
// machine) was never seen. Like the pointer (pointer_events.h), the changes
// are queued and handed on in order, a frame taking only what it can tell
// apart: at most one key press, and typed text only before that press (a
// text field takes a frame's text before its keys, so a Backspace after a
// letter must wait for the next frame), both with the modifiers they came
// with. A key that changes twice waits too, so a tap is down for at least
// one frame.
//
// UI thread only; the backend keeps the wheel, focus and gamepad.
#include <SDL.h>

// Queues a key press or release (SDL's own key repeats are dropped: Dear
// ImGui repeats a held key itself) or typed text. True when the event was
// one of these, which the backend must then not see.
bool TakeKeyEvent(const SDL_Event& event);

// Between the backend's NewFrame and ImGui::NewFrame: hands this frame's key
// changes and text to Dear ImGui's io.
void ApplyKeyEvents();

// Changes are still queued for later frames: the loop should draw another
// frame even when SDL has nothing new.
bool KeyEventsPending();

// Forgets the queue and the state (a new Dear ImGui context, tests).
void ResetKeyEvents();
