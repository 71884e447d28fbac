#pragma once
// The welcome dialog: a greeting, the switch that stops it at start-up, the
// language, and the ways to the home page and the documentation. Shown while
// WelcomeRequested() is set. UI thread only.

void DrawWelcomeWindow();
