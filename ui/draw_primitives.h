#pragma once
// Five drawing functions on a draw list that give the editors their look.
// They draw only; none takes input except the status dot's hand cursor.
#include <imgui.h>

// A cubic curve between two ports, control points 0.45 of the horizontal
// distance out from each end; a highlighted curve glows in Success.
void DrawConnectorCurve(ImDrawList* draw, bool highlighted, ImU32 highlightColor, ImU32 normalColor, ImVec2 from,
                        ImVec2 to, float glowStrength);

// Four strips fading from the colour at the rectangle's edges to nothing,
// at most 60 px (and half the size) deep.
void DrawEdgeFades(ImDrawList* draw, ImVec2 min, ImVec2 max, const ImVec4& color);

// The velocity plot's background: fill, grid every 16, fades, and the labels
// 0, 64 and 127 under it.
void DrawVelocityPlotBackground(ImDrawList* draw, ImVec2 min, ImVec2 max);

// A vertical gradient over a value bar, lighter at the top.
void DrawGradientBar(ImDrawList* draw, ImVec2 min, ImVec2 max, const ImVec4& color);

// A status dot, with a soft accent halo (and the hand cursor) when glowing.
void DrawIndicatorDot(ImDrawList* draw, bool on, bool glow, ImU32 onColor, ImU32 offColor, ImVec2 centre,
                      float radius);

// The geometry behind the plot and the curve, for tests.
struct EdgeFadeDepths {
    float x = 0.0f;
    float y = 0.0f;
};
EdgeFadeDepths ComputeEdgeFadeDepths(ImVec2 min, ImVec2 max);
// The x of a velocity label of the given width under a plot.
float VelocityLabelX(float left, float right, int velocity, float textWidth);
// The two control points of a connector.
void ConnectorControlPoints(ImVec2 from, ImVec2 to, ImVec2& c1, ImVec2& c2);
