#pragma once
#include "ui/theme.h"

// Draws one whole frame of the main window, between ImGui::NewFrame and
// ImGui::Render, only while the window is visible.
void DrawUi();

// The shared modal message as a popup: confirm and (for an action) cancel
// both close it; the quit question leaves its answer in PendingQuitAnswer.
void DrawModalMessage();
