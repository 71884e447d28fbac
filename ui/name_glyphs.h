#pragma once
// The names the windows show (routes, presets, ports, groups) may be written
// in any script the shipped fonts cover, whatever the interface language.
// Once a frame their characters are offered to the font atlas (theme.h),
// which is baked again between frames when one is new. UI thread only.

void NoteShownNameGlyphs();
