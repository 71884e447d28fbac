#pragma once
// The pointer Dear ImGui sees, taken from SDL's mouse events. The 1.86 SDL
// backend polls instead: the position from SDL_GetGlobalMouseState, which
// SDL's X11 driver caches and refreshes only on XInput2 raw events. The X
// server sends no raw motion for absolute XTEST moves (xdotool mousemove,
// VNC servers, shared-keyboard tools), only for buttons, so Dear ImGui kept
// the position of the last press: a drag never moved. Like later backends,
// this takes position and buttons from the events and hands them on in
// order: at most one button change a frame, no move after it in that frame
// and no release in a frame that moved, so a quick click still spans two
// frames and a drag starts where the press was and ends where the last move
// went. Two presses of a button that arrived between the same two
// frames make a double click, however long the frames take.
//
// UI thread only; the backend keeps the wheel, keys, text and cursor shape.
#include <SDL.h>

// Queues the pointer part of one SDL event (motion, buttons, leaving the
// window); other events are ignored.
void TakePointerEvent(const SDL_Event& event);

// Between the backend's NewFrame and ImGui::NewFrame: writes this frame's
// position and buttons into Dear ImGui's io.
void ApplyPointerEvents();

// Events are still queued for later frames: the loop should draw another
// frame even when SDL has nothing new.
bool PointerEventsPending();

// Forgets the queue and the state (a new Dear ImGui context, tests).
void ResetPointerEvents();
