#pragma once
// The windows of each opened plug-in instance: its pseudo-route's
// configuration, arpeggiator and modifier editors, kept in step with the
// plug-in every drawn frame. Called once per frame after the plug-ins window.
void DrawVstInstanceEditors();
