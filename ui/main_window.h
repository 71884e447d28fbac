#pragma once

// Configures a freshly created GUI context (settings file, fonts, style) for
// the display's content scale; a value that is not finite or not above 0
// counts as 1, others are clamped to 0.5..4.
void SetupUi(float contentScale);

// Draws one whole frame of the main window, between ImGui::NewFrame and
// ImGui::Render, only while the window is visible.
void DrawUi();

// The shared modal message as a popup: confirm and (for an action) cancel
// both close it; the quit question leaves its answer in PendingQuitAnswer.
void DrawModalMessage();
