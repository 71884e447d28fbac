/*
 * Paints straight onto a given draw list with theme colours: connector curves, edge fades, the
 * velocity plot's grid and labels, a vertical gradient bar and an indicator dot. None of these
 * helpers adds layout items; a glowing dot also sets the hand cursor. Velocities run from 0 to 127
 * and map linearly across the plot.
 */
#include "ui/draw_primitives.h"

#include <algorithm>
#include <cstdio>

#include "ui/theme.h"

namespace {

ImVec4 Alpha(ImVec4 c, float alpha)
{
    c.w = alpha;
    return c;
}

} // namespace

void ConnectorControlPoints(ImVec2 from, ImVec2 to, ImVec2& c1, ImVec2& c2)
{
    // Horizontal handles 45% of the x distance long, so the curve leaves and enters level. From
    // (0,0) to (100,50) gives c1 (45,0) and c2 (55,50). Right to left, k is negative and the
    // handles still point toward each other.
    const float k = 0.45f * (to.x - from.x);
    c1 = ImVec2(from.x + k, from.y);
    c2 = ImVec2(to.x - k, to.y);
}

void DrawConnectorCurve(ImDrawList* draw, bool highlighted, ImU32 highlightColor, ImU32 normalColor, ImVec2 from,
                        ImVec2 to, float glowStrength)
{
    ImVec2 c1;
    ImVec2 c2;
    ConnectorControlPoints(from, to, c1, c2);
    draw->AddBezierCubic(from, c1, c2, to, highlighted ? highlightColor : normalColor, 2.0f);
    // A wider, translucent success-coloured pass over the line. Its alpha is scaled by 0.75 ×
    // glowStrength, and a strength of 0 or less draws no glow.
    if (highlighted && glowStrength > 0.0f) {
        ImVec4 glow = PaletteColor(ThemeColor_Success);
        glow.w *= 0.75f * glowStrength;
        draw->AddBezierCubic(from, c1, c2, to, ImGui::GetColorU32(glow), 4.0f);
    }
}

EdgeFadeDepths ComputeEdgeFadeDepths(ImVec2 min, ImVec2 max)
{
    const float width = max.x - min.x;
    const float height = max.y - min.y;
    // Each fade reaches at most 60 px and at most half the side, so opposite fades meet but never
    // overlap: an 80 px tall area gives 40.
    return {std::min(width / 2.0f, 60.0f), std::min(height / 2.0f, 60.0f)};
}

void DrawEdgeFades(ImDrawList* draw, ImVec2 min, ImVec2 max, const ImVec4& color)
{
    // Empty or inverted rectangles draw nothing.
    if (max.x - min.x <= 0.0f || max.y - min.y <= 0.0f)
        return;
    const EdgeFadeDepths depth = ComputeEdgeFadeDepths(min, max);
    const ImU32 solid = ImGui::GetColorU32(color);
    const ImU32 clear = ImGui::GetColorU32(Alpha(color, 0.0f));
    // Multi-colour corners run clockwise from the top left.
    draw->AddRectFilledMultiColor(min, ImVec2(max.x, min.y + depth.y), solid, solid, clear, clear);
    draw->AddRectFilledMultiColor(ImVec2(min.x, max.y - depth.y), max, clear, clear, solid, solid);
    draw->AddRectFilledMultiColor(min, ImVec2(min.x + depth.x, max.y), solid, clear, clear, solid);
    draw->AddRectFilledMultiColor(ImVec2(max.x - depth.x, min.y), max, clear, solid, solid, clear);
}

float VelocityLabelX(float left, float right, int velocity, float textWidth)
{
    // Centres the text on the velocity's x, then clamps it inside the plot. Velocity 127 on a
    // 0–254 plot with 20 px text gives 244, clamped to 234. std::max keeps the upper bound at or
    // above left when the text is wider than the plot.
    const float x = left + float(velocity) / 127.0f * (right - left) - textWidth / 2.0f;
    return std::clamp(x, left, std::max(left, right - textWidth));
}

void DrawVelocityPlotBackground(ImDrawList* draw, ImVec2 min, ImVec2 max)
{
    const ImVec4 background = PaletteColor(ThemeColor_WindowBackground);
    const ImVec4 frame = PaletteColor(ThemeColor_Frame);
    const ImU32 minor = ImGui::GetColorU32(LerpColor(background, frame, 0.30f));
    const ImU32 major = ImGui::GetColorU32(LerpColor(background, frame, 0.55f));
    const ImU32 label = ImGui::GetColorU32(LerpColor(background, PaletteColor(ThemeColor_TextMuted), 0.62f));
    const float width = max.x - min.x;
    const float height = max.y - min.y;
    draw->AddRectFilled(min, max, ImGui::GetColorU32(background));
    // Lines every 16 steps from 16 to 112 on both axes, with y counted up from the bottom. Only 64
    // is a heavier major line.
    for (int v = 16; v <= 112; v += 16) {
        const bool isMajor = v == 64;
        const ImU32 color = isMajor ? major : minor;
        const float thickness = isMajor ? 1.0f : 0.5f;
        const float x = min.x + float(v) / 127.0f * width;
        const float y = max.y - float(v) / 127.0f * height;
        draw->AddLine(ImVec2(x, min.y), ImVec2(x, max.y), color, thickness);
        draw->AddLine(ImVec2(min.x, y), ImVec2(max.x, y), color, thickness);
    }
    // Fades in the background colour go over the grid, so lines soften toward the edges. Labels
    // drawn afterwards are not faded.
    DrawEdgeFades(draw, min, max, background);
    ImFont* font = ImGui::GetFont();
    const float size = 0.78f * ImGui::GetFontSize();
    // Labels below the plot at 0, 64 and 127, at 78% of the font size.
    for (int v : {0, 64, 127}) {
        char text[8];
        std::snprintf(text, sizeof text, "%d", v);
        const float textWidth = font->CalcTextSizeA(size, FLT_MAX, 0.0f, text).x;
        draw->AddText(font, size, ImVec2(VelocityLabelX(min.x, max.x, v, textWidth), max.y + 4.0f), label, text);
    }
}

void DrawGradientBar(ImDrawList* draw, ImVec2 min, ImVec2 max, const ImVec4& color)
{
    ImVec4 top = LerpColor(color, PaletteColor(ThemeColor_Text), 0.16f);
    ImVec4 bottom = LerpColor(color, PaletteColor(ThemeColor_WindowBackground), 0.30f);
    // Both ends take the input colour's alpha rather than a blended one.
    top.w = color.w;
    bottom.w = color.w;
    const ImU32 t = ImGui::GetColorU32(top);
    const ImU32 b = ImGui::GetColorU32(bottom);
    // The top is blended 16% toward the text colour and the bottom 30% toward the window
    // background.
    draw->AddRectFilledMultiColor(min, max, t, t, b, b);
}

void DrawIndicatorDot(ImDrawList* draw, bool on, bool glow, ImU32 onColor, ImU32 offColor, ImVec2 centre,
                      float radius)
{
    if (glow) {
        // The glow is a translucent accent disc 4 px larger in radius, drawn behind the dot.
        draw->AddCircleFilled(centre, radius + 4.0f, ImGui::GetColorU32(PaletteColor(ThemeColor_Accent, 0.18f)));
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    draw->AddCircleFilled(centre, radius, on ? onColor : offColor);
    // The outline uses the text colour whether the dot is on or off.
    draw->AddCircle(centre, radius, ImGui::GetColorU32(PaletteColor(ThemeColor_Text)), 0, 1.5f);
}
