#pragma once
// The visualizer window: what the routes do to note velocities. Histograms
// before and after the modifiers (all routes or one), their trimmed means,
// fading markers of the last half second, and the recent notes. The
// statistics are filled by the UI event pump, also while the window is
// closed. UI thread only.
#include <cstdint>
#include <optional>

#include <imgui.h>

// Draws nothing unless EditorState::visualizerVisible.
void DrawVisualizerWindow();

// The geometry behind the drawing, for tests.
//
// A marker's opacity at its age: 1 - t^2 (3 - 2t) with t = age / 500; none
// for an event older than 499 ms.
std::optional<float> VisualizerMarkerAlpha(uint64_t ageMs);
// The bar of bin i (0..127) of a histogram drawn over [left, left + width]
// with its foot on plotBottom: value / scale of plotHeight high, a gap of
// min(0.2 of a bin, 1 px) on each side.
struct HistogramBar {
    ImVec2 min;
    ImVec2 max;
};
HistogramBar VisualizerHistogramBar(int bin, float value, float scale, float left, float width, float plotBottom,
                                    float plotHeight);
