/*
 * Draws one piano keyboard and handles its mouse input in the same pass. It derives the key range
 * and layout from the args, reserves the space, then lets the hovered key drive note playing and
 * mask painting. It paints the white keys first and the black keys over them, clipped to the
 * widget. A sounding note lights its key with a colour that runs from the success colour to the
 * error colour by velocity, and fades with the note's intensity.
 */
#include "ui/piano_keyboard.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "engine/midi_message.h"
#include "ui/knob.h"
#include "ui/frame_requests.h"
#include "ui/theme.h"
#include "ui/ui_probe.h"

namespace {

ImU32 Col(const ImVec4& c)
{
    // GetColorU32 also multiplies in the style's global alpha.
    return ImGui::GetColorU32(c);
}

ImVec4 Pal(ThemeColor role)
{
    return PaletteColor(role);
}

void DrawKeyLabel(ImDrawList* dl, const char* text, float centreX, float bottom, float size, ImU32 colour)
{
    ImFont* font = ImGui::GetFont();
    const ImVec2 ts = font->CalcTextSizeA(size, FLT_MAX, 0.0f, text);
    // Centres the text on centreX with its bottom on bottom, floored to whole pixels.
    dl->AddText(font, size, ImVec2(std::floor(centreX - ts.x / 2), std::floor(bottom - ts.y)), colour, text);
}

} // namespace

void DrawPianoKeyboard(const PianoKeyboardArgs& a, std::span<const KeyboardDisplayNote> sounding, uint64_t nowMs)
{
    const PianoKeyRange range = ComputePianoKeyRange(a.mask, a.playable, a.firstNote, a.lastNote, a.restrictToWindow,
                                                     a.pitchClassMode, a.windowShift);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float fontSize = ImGui::GetFontSize();
    const float width = std::max(ImGui::GetContentRegionAvail().x, 0.0f);
    const PianoLayout layout =
        ComputePianoLayout(range.first, range.last, origin.x, origin.y, width, fontSize, a.maxHeight);
    const ImVec2 size(width, layout.height);
    // A range with no white keys, no width or no height draws nothing but still takes its size
    // through a Dummy.
    if (layout.whiteCount == 0 || width <= 0 || size.y <= 0) {
        ImGui::Dummy(size);
        // No keys to play, but a note held before must still stop.
        if (a.playable && !ImGui::IsMouseDown(ImGuiMouseButton_Left))
            ReleasePianoMouseNote();
        return;
    }
    const ImGuiIO& io = ImGui::GetIO();
    const bool interactive = a.mask || a.playable;
    // The mask's address serves as the ID, so several mask editors in one window each get their
    // own ##PianoKeyboard item.
    if (a.mask)
        ImGui::PushID(a.mask);
    if (interactive)
        ImGui::InvisibleButton("##PianoKeyboard", size);
    else
        ImGui::Dummy(size);
    if (a.mask)
        ImGui::PopID();
    ProbeReport("##PianoKeyboard", "");
    const bool mouseDown = ImGui::IsMouseDown(ImGuiMouseButton_Left);
    // Scrolled out of view, there is nothing to hit-test or draw, but a played note still stops
    // once the button is up.
    if (!ImGui::IsItemVisible()) {
        if (a.playable && !mouseDown)
            ReleasePianoMouseNote();
        return;
    }

    int hovered = -1;
    // Only a pointer at or below the widget's top is tested; with no key under it, hovered stays
    // -1.
    if (interactive && ImGui::IsItemHovered() && ImGui::IsMousePosValid() && io.MousePos.y >= origin.y)
        hovered = HitTestPianoKey(layout, io.MousePos.x, io.MousePos.y);
    // Repeat is off, so this is true only on the frame the button goes down.
    const bool pressed = ImGui::IsMouseClicked(ImGuiMouseButton_Left, false);

    if (a.playable) {
        PianoPlayInput in;
        in.hoveredKey = hovered;
        in.mouseDown = mouseDown;
        // clicked is true only when the press lands on a key.
        in.clicked = pressed && hovered >= 0;
        in.velocity = a.velocity;
        in.randomA = a.randomA;
        in.randomB = a.randomB;
        in.channel = a.channel;
        in.transpose = a.transpose;
        in.latch = a.latch;
        StepPianoPlaying(in);
    }
    MaskPaintState& paint = MaskPaint();
    if (a.mask) {
        // A press on a key inside the window starts painting and passes Shift along. Moves over
        // keys of the same mask continue the painting while the button stays down. Keys outside
        // the window are never painted.
        if (pressed && hovered >= 0 && InPianoWindow(range, hovered))
            BeginMaskPaint(paint, a.mask, hovered, io.KeyShift, a.pitchClassMode);
        else if (paint.active && paint.mask == a.mask && mouseDown && hovered >= 0 && InPianoWindow(range, hovered))
            ContinueMaskPaint(paint, a.mask, hovered, a.pitchClassMode);
    }
    // Painting ends on release anywhere, even off this widget, so the next press starts afresh.
    if (paint.active && !mouseDown)
        paint = {};

    const PianoSounding lit = ComputePianoSounding(sounding, a.displayRouteId, nowMs);
    // An intensity strictly between 0 and 1 is a key still fading, so another frame is asked for
    // even without input.
    if (std::any_of(lit.intensity.begin(), lit.intensity.end(), [](float i) { return i > 0.0f && i < 1.0f; }))
        RequestNextFrame(); // a released key fades out
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 max(origin.x + size.x, origin.y + size.y);
    dl->PushClipRect(origin, max, true);
    const float h = layout.height;
    // A key looks pressed when its mask bit is set. It is dimmed only with a mask whose range is
    // restricted, and only outside the window.
    auto bitSet = [&](int key) { return a.mask && GetMaskKey(*a.mask, key, a.pitchClassMode); };
    auto dimmed = [&](int key) { return a.mask && range.restricted && !InPianoWindow(range, key); };
    auto marked = [&](int key) { return key == hovered || (a.playable && a.latch && IsPianoKeyLatched(key)); };
    auto overlay = [&](int key) {
        // Velocity 0 gives the success colour and 127 the error colour, with 64 near halfway
        // (64/127 ≈ 0.5). The alpha is the key's light intensity.
        ImVec4 c = LerpColor(Pal(ThemeColor_Success), Pal(ThemeColor_Error),
                             static_cast<float>(std::clamp(lit.velocity[key] / 127.0, 0.0, 1.0)));
        c.w = lit.intensity[key];
        return c;
    };
    char name[16];

    // White keys come first, so the black keys of the second pass cover their upper parts.
    for (const PianoKeyRect& k : layout.keys) {
        if (k.black)
            continue;
        const ImVec2 p0(k.x0, k.y0), p1(k.x1, k.y1);
        const bool dim = dimmed(k.note);
        ImVec4 fill = dim ? LerpColor(Pal(ThemeColor_KeyWhite), Pal(ThemeColor_Frame), 0.55f)
                          : Pal(bitSet(k.note) ? ThemeColor_KeyWhitePressed : ThemeColor_KeyWhite);
        dl->AddRectFilled(p0, p1, Col(fill));
        if (!dim) {
            if (lit.intensity[k.note] > 0)
                dl->AddRectFilled(ImVec2(p0.x + 1, p0.y + 1), ImVec2(p1.x - 1, p1.y - 1), Col(overlay(k.note)));
            if (marked(k.note))
                dl->AddRectFilled(ImVec2(p0.x + 1, p0.y + 1), ImVec2(p1.x - 1, p1.y - 1), Col(Pal(ThemeColor_KeyMarker)));
        }
        const ImU32 shadow = Col(Pal(ThemeColor_KeyShadow));
        const ImU32 clear = Col(Pal(ThemeColor_Transparent));
        // A shadow fades from the top edge to transparent at the bottom.
        dl->AddRectFilledMultiColor(p0, p1, shadow, shadow, clear, clear);
        dl->AddRect(p0, p1, Col(Pal(ThemeColor_KeyOutline)), 0.0f, 0, 1.0f);
        if (!a.allNames) {
            // Without all names, only C keys get an octave number: note 60 gives 60/12 - 2 = 3.
            // The label is skipped when its 0.1·h size would round below one pixel.
            if (k.note % 12 == 0 && std::round(0.1f * h) >= 1.0f) {
                std::snprintf(name, sizeof name, "%d", k.note / 12 - 2);
                DrawKeyLabel(dl, name, (k.x0 + k.x1) / 2, k.y1 - 0.04f * h, 0.1f * h, IM_COL32(72, 72, 72, 255));
            }
        } else {
            FormatNoteName(static_cast<uint8_t>(k.note), name, sizeof name);
            // The label shrinks with narrow keys: it is at most 0.38 of a white key's width and
            // 0.12 of the height.
            DrawKeyLabel(dl, name, (k.x0 + k.x1) / 2, k.y1 - 0.04f * h,
                         std::min(0.38f * layout.whiteWidth, 0.12f * h), IM_COL32(64, 64, 64, 255));
        }
    }
    // The rounding scales with the font: 3 px at a 16 px font, rounding only the bottom corners.
    const float rounding = 3.0f / 16.0f * fontSize;
    const ImDrawFlags bottom = ImDrawFlags_RoundCornersBottom;
    for (const PianoKeyRect& k : layout.keys) {
        if (!k.black)
            continue;
        const ImVec2 p0(k.x0, k.y0), p1(k.x1, k.y1);
        const bool dim = dimmed(k.note);
        const ImVec4 fill = dim ? LerpColor(Pal(ThemeColor_KeyBlack), Pal(ThemeColor_TextMuted), 0.45f)
                                : Pal(bitSet(k.note) ? ThemeColor_KeyBlackPressed : ThemeColor_KeyBlack);
        dl->AddRectFilled(p0, p1, Col(fill), rounding, bottom);
        // A thin highlight sits near each black key's top, tinted 16% toward the text colour and
        // inset by 2/16 of the font size at each side.
        dl->AddLine(ImVec2(k.x0 + 2.0f / 16 * fontSize, k.y0 + 1.0f / 16 * fontSize),
                    ImVec2(k.x1 - 2.0f / 16 * fontSize, k.y0 + 1.0f / 16 * fontSize),
                    Col(LerpColor(fill, Pal(ThemeColor_Text), 0.16f)), 1.0f / 16 * fontSize);
        if (!dim) {
            if (lit.intensity[k.note] > 0)
                dl->AddRectFilled(ImVec2(p0.x + 1, p0.y + 1), ImVec2(p1.x - 1, p1.y - 1), Col(overlay(k.note)), rounding,
                                  bottom);
            if (marked(k.note))
                dl->AddRectFilled(ImVec2(p0.x + 1, p0.y + 1), ImVec2(p1.x - 1, p1.y - 1),
                                  Col(Pal(ThemeColor_KeyMarkerStrong)), rounding, bottom);
        }
        dl->AddRect(p0, p1, Col(Pal(ThemeColor_KeyOutline)), rounding, bottom, 1.0f);
        // Black keys are labelled only with all names; the octave numbers sit on white C keys
        // alone.
        if (a.allNames) {
            FormatNoteName(static_cast<uint8_t>(k.note), name, sizeof name);
            DrawKeyLabel(dl, name, (k.x0 + k.x1) / 2, k.y1 - 0.04f * h, std::min(0.38f * layout.blackWidth, 0.12f * h),
                         IM_COL32(230, 230, 230, 255));
        }
    }
    dl->PopClipRect();
}
