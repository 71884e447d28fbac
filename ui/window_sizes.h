#pragma once
// The sizes windows and modal dialogs start with. Sizes are given for the
// 16 px font and follow the font in use, so that they keep their proportion
// at every interface scale and screen density.
#include <imgui.h>

// A size given for the 16 px font, at the font in use.
ImVec2 ScaledToFont(float width, float height);

// The size a window takes the first time it is ever shown (ui.ini keeps it
// after that).
void SetNextWindowFirstUseSize(float width, float height);

// Opens the modal popup `title` unless it is open, centred in the program
// window when it appears, with the one width every dialog has: 460 px at the
// 16 px font, less on a narrower program window; its height follows its
// contents. `open` as for BeginPopupModal (null: no close button). True when
// the caller draws the contents and ends them with ImGui::EndPopup.
bool BeginCenteredModal(const char* title, bool* open);
