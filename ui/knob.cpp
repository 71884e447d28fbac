// [SECTION] Shared layout and drawing: GetKnobSize, DrawKnobFace, DrawKnobValueArc,
//           CalcCenteredGlyphPosition, DrawCenteredGlyph, DrawKnobCaption
// [SECTION] Knob and its wrappers: Knob, KnobInt, KnobFloat, KnobCombo
// [SECTION] Buttons: KnobButton, CompactKnobButton, SizedKnobButton, ToggleKnob
// [SECTION] BipolarKnob
#include "ui/knob.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/localisation.h"
#include "core/utf8.h"
#include "ui/icons.h"
#include "ui/imgui_compat.h"
#include "ui/labels.h"
#include "ui/text_wrap.h"
#include "ui/theme.h"
#include "ui/toolbar.h"
#include "ui/ui_probe.h"

namespace {

// Used only to turn a 0..1 knob fraction into an arc angle in radians.
constexpr float kPi = 3.14159265358979f;

// Resolves a theme role through the palette. GetColorU32 also applies the current style alpha, so
// faces fade inside disabled or faded blocks.
ImU32 Col(ThemeColor role)
{
    return ImGui::GetColorU32(PaletteColor(role));
}

ImU32 Col(const ImVec4& c)
{
    return ImGui::GetColorU32(c);
}

// Caption is the label text before the first "##", e.g. "Gain##osc2" gives "Gain". A label without
// "##" is used whole, and "##id" gives an empty caption, which callers treat as no caption at all.
std::string_view CaptionOf(const char* label)
{
    std::string_view l(label);
    const size_t hashes = l.find("##");
    return hashes == std::string_view::npos ? l : l.substr(0, hashes);
}

// Empty text measures as 0, so a knob without a caption takes its width from the diameter alone.
float TextWidth(std::string_view text)
{
    return text.empty() ? 0.0f : ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
}

// One laid-out knob item (inside the caller's pushed id scope): the
// invisible button is submitted, the face and caption placed.
struct KnobItem {
    // Positions computed by ComputeKnobLayout; the face, centre and caption below are all read
    // from it.
    KnobLayout layout;
    // The square that bounds the round face, used for face hover tests and for the face rectangle
    // reported to tests.
    ImVec2 faceMin, faceMax, centre;
    // The caption as drawn, which can be cut short to the item width; the full caption still goes
    // to tooltips and the probe.
    std::string shownCaption;
    bool captionDropped = false; // a low window's toolbar: the name is in the tooltip
    // True only when the mouse is over the face square, not over the caption part of the same
    // button.
    bool faceHovered = false;
};

// Item width is the larger of the caption width (the given one, else the measured text) and the
// diameter. For example, diameter 40 with a 70-wide caption and captionWidth 0 gives 70.
// Truncation can therefore only happen when a positive captionWidth and the diameter are both
// narrower than the text. The half-pixel margin stops rounding noise from cutting a caption that
// just fits.
KnobItem SubmitKnobItem(const char* buttonId, std::string_view caption, float diameter, float captionWidth,
                        bool mayCut)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    const float captionTextWidth = TextWidth(caption);
    const float itemWidth = std::max(captionWidth > 0 ? captionWidth : captionTextWidth, diameter);
    KnobItem k;
    k.shownCaption = std::string(caption);
    if (mayCut && captionTextWidth > itemWidth + 0.5f)
        k.shownCaption = TruncateTextToWidth(caption, itemWidth);
    // A dropped caption is left out of the layout (the last argument is false), so the item
    // shrinks to the face.
    k.captionDropped = !caption.empty() && ToolbarCaptionsDropped();
    k.layout = ComputeKnobLayout(cursor.x, cursor.y, diameter, captionWidth, captionTextWidth,
                                 TextWidth(k.shownCaption), ImGui::GetTextLineHeight(), style.ItemSpacing.y,
                                 !caption.empty() && !k.captionDropped);
    k.faceMin = ImVec2(k.layout.faceX, k.layout.faceY);
    k.faceMax = ImVec2(k.layout.faceX + diameter, k.layout.faceY + diameter);
    k.centre = ImVec2(k.layout.centerX, k.layout.centerY);
    // Height is kept at least 1, since Dear ImGui asserts on a zero-sized invisible button.
    ImGui::InvisibleButton(buttonId, ImVec2(k.layout.width, std::max(k.layout.height, 1.0f)));
    // AllowWhenDisabled keeps hover drawing and tooltips working inside a disabled block.
    const bool itemHovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    // The item hover test comes first so that a window or popup over the knob blocks face hover;
    // the rectangle test then narrows it to the face.
    k.faceHovered = itemHovered && ImGui::IsMouseHoveringRect(k.faceMin, k.faceMax, true);
    // Without its caption the button is named by its tooltip.
    if (k.captionDropped)
        NameLastItemInItsTooltip(caption);
    return k;
}

// The item (tooltips attach to it) and its face, "<id>/face", for tests.
void ReportKnob(const char* id, std::string_view caption, const KnobItem& k)
{
    // Returns before building id strings when the probe is off, since this runs for every knob
    // every frame.
    if (!Probe().enabled)
        return;
    const std::string shown(caption);
    ProbeReport(id, shown.c_str());
    ProbeReportRect((std::string(id) + "/face").c_str(), shown.c_str(), k.faceMin, k.faceMax);
}

// Must run while the knob is still the last item: DrawKnobCaption tests hover on the last item.
// The hover rectangle is the shown, possibly truncated, caption.
void DrawCaptionOf(const KnobItem& k, std::string_view caption, std::string_view tooltip)
{
    if (k.captionDropped)
        return;
    const ImVec2 pos(k.layout.captionX, k.layout.captionY);
    const ImVec2 size(TextWidth(k.shownCaption), ImGui::GetTextLineHeight());
    DrawKnobCaption(caption, k.shownCaption, pos, size, tooltip);
}

// The code point when the text is exactly one UTF-8 character (its length),
// else 0.
int DecodeSingleUtf8(std::string_view text, unsigned int* codepoint)
{
    // An empty string is not a single character.
    if (text.empty())
        return 0;
    const char* p = text.data();
    const char* end = p + text.size();
    // NextCodePoint advances p, so p stopping short of end means more than one character. For
    // example, "A" returns 1, a three-byte icon returns 3, and "AB" returns 0.
    const unsigned cp = NextCodePoint(p, end);
    if (cp == kNotACodePoint || p != end)
        return 0;
    *codepoint = cp;
    return static_cast<int>(text.size());
}

// The value rounds half away from zero, then clamps into the list: 2.5 gives index 3, -0.4 gives
// 0, and 9 with four items gives 3. A missing list or a null entry yields an empty name.
std::string ItemName(double value, const char* const* items, int count)
{
    if (!items || count <= 0)
        return "";
    const int i = std::clamp(static_cast<int>(RoundHalfAwayFromZero(value)), 0, count - 1);
    return items[i] ? items[i] : "";
}

// The value text of a knob as the face and tooltip show it.
std::string FormatKnobValue(double value, const KnobOptions& o)
{
    // Item knobs show the display name when one is given, else the item name. With itemCount 0 the
    // index clamps to 0, but the array is not read.
    if (o.items) {
        const int i = std::clamp(static_cast<int>(RoundHalfAwayFromZero(value)), 0, std::max(o.itemCount - 1, 0));
        const char* const* names = o.displayNames ? o.displayNames : o.items;
        return o.itemCount > 0 && names[i] ? names[i] : "";
    }
    char buffer[128] = "";
    // The format must take an int for integer knobs and a double otherwise. The int cast truncates
    // toward zero, so 2.9 shows as "2".
    const char* format = o.format ? o.format : (o.integer ? "%d" : "%.3f");
    if (o.integer)
        std::snprintf(buffer, sizeof buffer, format, static_cast<int>(value));
    else
        std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

std::string FormatOne(double value, const KnobOptions& o)
{
    char buffer[64] = "";
    if (o.integer)
        std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(value));
    else
        std::snprintf(buffer, sizeof buffer, o.format ? o.format : "%.3f", value);
    return buffer;
}

// Face text fitted to 1.5 r at no more than 0.8 of the font size.
void DrawFittedFaceText(ImDrawList* dl, ImVec2 centre, float radius, const std::string& text, ImU32 colour)
{
    ImFont* font = ImGui::GetFont();
    // Starts at 0.8 of the font size and scales down once in proportion to the width. For example,
    // radius 20 allows 30 pixels, so text 40 wide at 12.8 drops to 12.8 * 30 / 40 = 9.6 and is
    // measured again.
    float size = 0.8f * ImGui::GetFontSize();
    ImVec2 ts = font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.c_str());
    if (ts.x > 1.5f * radius && ts.x > 0) {
        size *= 1.5f * radius / ts.x;
        ts = font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.c_str());
    }
    DrawCenteredGlyph(dl, centre, font, text, ts, colour, size);
}

// An item name word-wrapped inside the face, the block centred.
void DrawWrappedFaceText(ImDrawList* dl, ImVec2 centre, float radius, std::string_view text, ImU32 colour)
{
    ImFont* font = ImGui::GetFont();
    const float wrap = 1.5f * radius;
    const float base = 0.8f * ImGui::GetFontSize();
    // Lines at the base size; the size then shrinks to fit the line count.
    const std::string wrapped = WrapTextForFont(font, base, text, wrap);
    std::vector<std::string_view> lines;
    for (size_t start = 0; start < wrapped.size();) {
        const size_t end = std::min(wrapped.find('\n', start), wrapped.size());
        std::string_view line(wrapped.data() + start, end - start);
        // Leading blanks the wrapper leaves at line starts are trimmed, and lines that end up
        // empty are dropped so they take no height.
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (!line.empty())
            lines.push_back(line);
        start = end + 1;
    }
    if (lines.empty())
        return;
    // All lines share 1.3 r of height. For example, radius 20 with three lines gives min(base,
    // 8.67).
    const float size = std::min(base, 1.3f * radius / lines.size());
    // This is the centre of the first line, with lines spaced exactly one size apart. Three lines
    // of size 8 around y 100 sit at 92, 100 and 108.
    float y = centre.y - size * lines.size() / 2 + size / 2;
    for (std::string_view line : lines) {
        const ImVec2 ts = font->CalcTextSizeA(size, FLT_MAX, 0.0f, line.data(), line.data() + line.size());
        DrawCenteredGlyph(dl, ImVec2(centre.x, y), font, line, ts, colour, size);
        y += size;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// [SECTION] Shared layout and drawing

float GetKnobSize(int sizeClass)
{
    return KnobDiameterFor(sizeClass, UiScaleFactor(), ImGui::GetFrameHeight());
}

// The discs are painted from the outside in, each over the last: a translucent dark shadow just
// past r, the frame disc, the face disc, then an inner disc tinted 6% toward the text colour. The
// ring and rim go on top. The face colour prefers active over hovered. The ring is the accent when
// on, 30% toward the accent when hovered, and otherwise the frame colour.
void DrawKnobFace(ImDrawList* dl, ImVec2 c, float r, bool hovered, bool active, bool on)
{
    const float s = UiScaleFactor();
    const ImVec4 text = PaletteColor(ThemeColor_Text);
    const ImVec4 frame = PaletteColor(ThemeColor_Frame);
    const ImVec4 accent = PaletteColor(ThemeColor_Accent);
    const ImVec4 face = PaletteColor(active ? ThemeColor_SurfaceActive
                                            : hovered ? ThemeColor_SurfaceHovered : ThemeColor_Surface);
    const ImVec4 ring = on ? accent : hovered ? LerpColor(frame, accent, 0.3f) : frame;
    dl->AddCircleFilled(c, r + 1.25f * s, Col(ImVec4(0, 0, 0, 0.42f)));
    dl->AddCircleFilled(c, r, Col(frame));
    dl->AddCircleFilled(c, r - 1.25f * s, Col(face));
    dl->AddCircleFilled(c, r - 3.25f * s, Col(LerpColor(face, text, 0.06f)));
    // An "on" face gets a thicker accent ring.
    dl->AddCircle(c, r - 0.75f * s, Col(ring), 0, on ? 1.5f * s : s);
    ImVec4 rim = LerpColor(face, text, 0.5f);
    rim.w = 0.3f;
    // Both angles lie between pi and 2 pi, where sine is negative. With y pointing down, that
    // places this faint highlight arc above the centre.
    dl->PathArcTo(c, r - 2 * s, 3.45f, 5.98f);
    dl->PathStroke(Col(rim), 0, s);
}

void DrawKnobValueArc(ImDrawList* dl, ImVec2 c, float r, float diameter, float low, float high, bool firstMarker,
                      float firstPosition, bool secondMarker, float secondPosition, bool secondary,
                      float secondaryPosition)
{
    const float s = UiScaleFactor();
    // Fraction 0 maps to 3 pi / 4, which is lower left on screen. Fraction 1 maps to 9 pi / 4,
    // lower right, after a 270-degree sweep over the top. Fraction 0.5 maps to 3 pi / 2, straight
    // up.
    auto angle = [](float v) { return 3 * kPi / 4 + v * 3 * kPi / 2; };
    const float R = r - 6 * s;
    dl->PathArcTo(c, R, angle(0), angle(1));
    dl->PathStroke(Col(ThemeColor_Frame), 0, 2.5f * s);
    // low and high may arrive in either order and outside 0..1; they are sorted and clamped. An
    // empty band (l equal to h) draws no fill.
    const float l = std::clamp(std::min(low, high), 0.0f, 1.0f);
    const float h = std::clamp(std::max(low, high), 0.0f, 1.0f);
    if (l < h) {
        dl->PathArcTo(c, R, angle(l), angle(h));
        // The fill lightens toward white as the band's top end rises, reaching 50% white at a full
        // band.
        dl->PathStroke(Col(LerpColor(PaletteColor(ThemeColor_Accent), ImVec4(1, 1, 1, 1), h / 2)), 0, 3 * s);
    }
    // Marker positions outside 0..1 stick to the track ends rather than running past them.
    auto markerAngle = [&](float v) { return v < 0 ? angle(0) : v > 1 ? angle(1) : angle(v); };
    // The marker radius is 4% of the diameter, bounded to 1.5..3 scaled pixels. For example,
    // diameter 40 at scale 1 gives 1.6.
    const float m = std::clamp(0.04f * diameter, 1.5f * s, 3 * s);
    // A dot of the text colour on a halo of the window background, so the dot stays visible on top
    // of the coloured fill.
    auto marker = [&](float v, float radius, float outer, float inner) {
        const float a = markerAngle(v);
        const ImVec2 p(c.x + std::cos(a) * radius, c.y + std::sin(a) * radius);
        dl->AddCircleFilled(p, outer, Col(ThemeColor_WindowBackground));
        dl->AddCircleFilled(p, inner, Col(ThemeColor_Text));
    };
    if (firstMarker)
        marker(firstPosition, R, m + 0.75f * s, m);
    if (secondMarker)
        marker(secondPosition, R, m + 0.75f * s, m);
    // The secondary track sits 8 scaled pixels inside the main one. Its fill starts at 0 and is
    // drawn only for a positive position, but its marker is always drawn, even at 0.
    if (secondary) {
        const float R2 = R - 8 * s;
        dl->PathArcTo(c, R2, angle(0), angle(1));
        dl->PathStroke(Col(ThemeColor_Frame), 0, 1.75f * s);
        if (secondaryPosition > 0) {
            const float p = std::min(secondaryPosition, 1.0f);
            dl->PathArcTo(c, R2, angle(0), angle(p));
            dl->PathStroke(Col(LerpColor(PaletteColor(ThemeColor_AccentSecondary), ImVec4(1, 1, 1, 1), p / 2)), 0,
                           2 * s);
        }
        marker(secondaryPosition, R2, 2 * s, 1.35f * s);
    }
}

ImVec2 CalcCenteredGlyphPosition(ImVec2 centre, const ImFont* font, std::string_view text, ImVec2 textSize,
                                 float fontSize)
{
    // The default centres the text box. A lone character with a visible glyph is instead centred
    // on its ink bounds, which are scaled from the font's base size to fontSize, so icons sit
    // optically centred.
    ImVec2 pos(centre.x - textSize.x / 2, centre.y - textSize.y / 2);
    unsigned int codepoint = 0;
    const int length = DecodeSingleUtf8(text, &codepoint);
    if (font && length > 0) {
        const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(codepoint));
        if (glyph && glyph->Visible) {
            const float k = fontSize / font->FontSize;
            pos = ImVec2(centre.x - (glyph->X0 + glyph->X1) * k / 2, centre.y - (glyph->Y0 + glyph->Y1) * k / 2);
        }
    }
    // The position snaps to physical pixels to keep glyphs sharp. At scale 2, x 10.3 becomes
    // round(20.6) / 2 = 10.5. A zero scale counts as 1.
    const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
    const float sx = scale.x > 0 ? scale.x : 1.0f;
    const float sy = scale.y > 0 ? scale.y : 1.0f;
    return ImVec2(std::round(pos.x * sx) / sx, std::round(pos.y * sy) / sy);
}

void DrawCenteredGlyph(ImDrawList* dl, ImVec2 centre, const ImFont* font, std::string_view text, ImVec2 textSize,
                       ImU32 colour, float fontSize)
{
    // Returns early so empty text neither measures nor draws.
    if (text.empty())
        return;
    const ImVec2 pos = CalcCenteredGlyphPosition(centre, font, text, textSize, fontSize);
    dl->AddText(font, fontSize, pos, colour, text.data(), text.data() + text.size());
}

void DrawKnobCaption(std::string_view caption, std::string_view shown, ImVec2 position, ImVec2 size,
                     std::string_view tooltip)
{
    if (caption.empty())
        return;
    // Part of the knob's item: hovered when the mouse rests on the caption's rectangle.
    const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled) &&
                         ImGui::IsMouseHoveringRect(position, ImVec2(position.x + size.x, position.y + size.y), true);
    const std::string_view text = shown.empty() ? caption : shown;
    ImGui::GetWindowDrawList()->AddText(position, ImGui::GetColorU32(hovered ? ImGuiCol_Text : ImGuiCol_TextDisabled),
                                        text.data(), text.data() + text.size());
    // Unlike the face tooltip, the caption tooltip waits for the hover delay, which is tracked per
    // item id.
    if (hovered && !tooltip.empty() && ItemTooltipDue(true, LastItemId(), HoveredItemSeconds(), ItemTooltipDelay)) {
        // Copied into a string for the NUL terminator that "%s" needs.
        const std::string whole(tooltip);
        ImGui::SetTooltip("%s", whole.c_str());
        ProbeReportTooltip(whole.c_str());
    }
}

// ---------------------------------------------------------------------------
// [SECTION] Knob and its wrappers

namespace {

// The value entry popup's field: one popup is open at a time.
double g_entry = 0.0;
// These two values are shared by every knob: opening any entry popup reseeds them. BipolarKnob
// also reuses them, with g_entryInt holding its low end and g_entry its high end.
int g_entryInt = 0;

// The order is: an explicit tooltip wins, then the toggle text, then the combo text. Otherwise the
// drag text is shown, with the translated help text appended on a new line when helpKey is set.
std::string KnobCaptionTooltip(std::string_view caption, const KnobOptions& o)
{
    if (!o.tooltip.empty())
        return std::string(o.tooltip);
    const std::string name(caption);
    if (o.toggle)
        return Tr("common.knob_toggle_tooltip");
    if (o.items)
        return TrFormat("common.knob_combo_tooltip", name);
    std::string text = TrFormat("common.knob_drag_tooltip", name);
    if (!o.helpKey.empty()) {
        text += "\n";
        text += Tr(std::string(o.helpKey).c_str());
    }
    return text;
}

} // namespace

bool Knob(const char* label, double* value, const KnobOptions& o)
{
    // An invalid range returns before any item is submitted, so the knob takes no space and draws
    // nothing. *dragging is still cleared so a caller such as KnobCombo does not keep a stale
    // drag.
    if (o.maximum < o.minimum || (o.minimum == o.maximum && !o.allowEqualRange)) {
        if (o.dragging)
            *o.dragging = false;
        return false;
    }
    const ImGuiIO& io = ImGui::GetIO();
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const std::string_view caption = CaptionOf(label);
    const float diameter = o.diameter > 0 ? o.diameter : GetKnobSize(KnobSize_Large);
    // The label becomes an id scope, so the storage keys and popup ids below are per knob. Two
    // knobs with one label in one scope would share them.
    ImGui::PushID(label);
    // These keys live in the window's state storage and carry the drag state across frames.
    const ImGuiID kDragStart = ImGui::GetID("##drag_start");
    const ImGuiID kDragEnabled = ImGui::GetID("##drag_enabled");
    const ImGuiID kSecondaryDrag = ImGui::GetID("##secondary_drag");
    const ImGuiID kSecondaryReset = ImGui::GetID("##secondary_reset_click");
    const ImGuiID kSecondaryDragged = ImGui::GetID("##secondary_dragged");

    KnobItem k = SubmitKnobItem("##knob", caption, diameter, o.captionWidth, true);
    ReportKnob(label, caption, k);
    const ImGuiID itemId = LastItemId();
    // clicked covers the whole item, caption included; press is a click on the face only. A
    // caption click sets the drag flag to false, so it neither drags nor resets.
    const bool clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
    const bool press = k.faceHovered && clicked;
    bool changed = false;

    // With a secondary value, Shift plus a face press routes the drag to the secondary and arms a
    // reset. The reset fires on release only if the drag never passed the threshold.
    if (o.secondary && clicked) {
        storage->SetBool(kSecondaryDrag, press && io.KeyShift);
        storage->SetBool(kSecondaryReset, press && io.KeyShift);
        storage->SetBool(kSecondaryDragged, false);
    }
    // The target is chosen from stored state each frame, so a drag keeps the same target until
    // release.
    double* target = (o.secondary && storage->GetBool(kSecondaryDrag)) ? o.secondary : value;

    bool shiftResetPress = false;
    const bool entryKnob = !o.items && !o.toggle;
    // The second click of a double click is also a click, so dragging is turned off for it and the
    // value stays put while the popup opens. The entry fields are seeded from the primary value,
    // even on a knob with a secondary.
    if (entryKnob && k.faceHovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
        if (press)
            storage->SetBool(kDragEnabled, false);
        ImGui::OpenPopup("##knob_value");
        g_entry = *value;
        g_entryInt = static_cast<int>(RoundHalfAwayFromZero(*value));
    } else {
        if (clicked) {
            // Shift-click resets only knobs without a secondary; on those, Shift instead selects
            // the secondary drag.
            shiftResetPress = !o.secondary && io.KeyShift && press;
            storage->SetBool(kDragEnabled, press);
            if (press) {
                if (shiftResetPress) {
                    // The default is clamped into the range: a default of 10 on a 0..5 knob resets
                    // to 5.
                    const double d = std::clamp(o.defaultValue, o.minimum, o.maximum);
                    changed = d != *target;
                    *target = d;
                } else if (o.toggle) {
                    *target = *target < (o.minimum + o.maximum) / 2 ? o.maximum : o.minimum;
                    changed = true;
                }
                // The drag start is stored after any reset or toggle, so a drag that follows
                // continues from the new value. It is kept as a float, so very large or fine
                // values lose precision.
                storage->SetFloat(kDragStart, static_cast<float>(*target));
            }
        }
        const bool active = ImGui::IsItemActive() && storage->GetBool(kDragEnabled);
        // No drag is applied while the entry popup is open. In the reset press frame, the reset
        // value stands as set.
        if (active && !shiftResetPress && !ImGui::IsPopupOpen("##knob_value")) {
            if (o.secondary && MouseDragPastThreshold(ImGuiMouseButton_Left))
                storage->SetBool(kSecondaryDragged, true);
            // A zero threshold gives the total movement since the press. The value is recomputed
            // from the stored start each frame, so it does not drift.
            const float dy = ImGui::GetMouseDragDelta(ImGuiMouseButton_Left, 0.0f).y;
            const double next = KnobDragValue(storage->GetFloat(kDragStart), dy, o.minimum, o.maximum, o.integer);
            if (next != *target) {
                *target = next;
                changed = true;
            }
        }
    }
    // Recomputed here because a double click above may have cleared the drag flag this frame.
    const bool active = ImGui::IsItemActive() && storage->GetBool(kDragEnabled);

    // On release, a Shift press with a secondary that was never dragged restores both values to
    // their defaults. The secondary default is clamped into the primary's range. All three
    // secondary flags are then cleared for the next press.
    if (ImGui::IsItemDeactivated()) {
        storage->SetBool(kDragEnabled, false);
        if (o.secondary) {
            if (storage->GetBool(kSecondaryReset) && !storage->GetBool(kSecondaryDragged)) {
                const double d = std::clamp(o.defaultValue, o.minimum, o.maximum);
                const double d2 = std::clamp(o.secondaryDefault, o.minimum, o.maximum);
                changed = changed || d != *value || d2 != *o.secondary;
                *value = d;
                *o.secondary = d2;
            }
            storage->SetBool(kSecondaryDrag, false);
            storage->SetBool(kSecondaryReset, false);
            storage->SetBool(kSecondaryDragged, false);
        }
    }
    if (o.dragging)
        *o.dragging = active && !shiftResetPress;

    // Value tooltip on the face (or while dragging).
    if ((active && MouseDragPastThreshold(ImGuiMouseButton_Left)) || k.faceHovered) {
        if (o.secondary && !o.secondaryTooltipKey.empty()) {
            // The secondary key is formatted with both values, primary first.
            const std::string text = TrFormat(std::string(o.secondaryTooltipKey).c_str(), FormatOne(*value, o),
                                              FormatOne(*o.secondary, o));
            ItemTooltip(text.c_str());
        } else {
            const std::string text = FormatKnobValue(*value, o);
            ImGui::SetTooltip("%s", text.c_str());
            ProbeReportTooltip(text.c_str());
        }
    }

    // Value entry.
    if (ImGui::BeginPopup("##knob_value")) {
        // Keyboard focus goes to the field only in the frame the popup opens, so clicks inside it
        // later are not overridden.
        if (ImGui::IsWindowAppearing())
            ImGui::SetKeyboardFocusHere();
        ImGui::SetNextItemWidth(10 * ImGui::GetFontSize());
        const ImGuiInputTextFlags flags = ImGuiInputTextFlags_AutoSelectAll | ImGuiInputTextFlags_EnterReturnsTrue;
        bool entered = false;
        double entry = 0.0;
        // With EnterReturnsTrue, only Enter commits. The result goes through KnobEntryValue and is
        // always written to the primary value; the popup then closes.
        if (o.integer) {
            entered = ImGui::InputInt("##value", &g_entryInt, 0, 0, flags);
            entry = g_entryInt;
        } else {
            entered = ImGui::InputDouble("##value", &g_entry, 0.0, 0.0, o.format ? o.format : "%.6f", flags);
            entry = g_entry;
        }
        // Reported under a fixed name so tests can find the entry field of whichever knob opened
        // it.
        ProbeReport("##knob_value", "");
        if (entered) {
            const double v = KnobEntryValue(entry, o.minimum, o.maximum, o.integer);
            changed = changed || v != *value;
            *value = v;
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
    // Uses the knob's own id saved earlier, since the popup's fields may be the last items by now.
    if (changed)
        MarkItemEdited(itemId);

    // Drawing.
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Drawn after all input handling, so the face shows this frame's value. The arc runs from 0 to
    // t, and its marker is drawn only when t is above 0.
    DrawKnobFace(dl, k.centre, k.layout.radius, k.faceHovered, active, false);
    const float t = static_cast<float>(KnobFraction(*value, o.minimum, o.maximum));
    const float t2 = o.secondary ? static_cast<float>(KnobFraction(*o.secondary, o.minimum, o.maximum)) : 0.0f;
    DrawKnobValueArc(dl, k.centre, k.layout.radius, diameter, 0.0f, t, t > 0, t, false, 0.0f, o.secondary != nullptr,
                     t2);
    // There are three face modes. A combo with showItemInFace shows the item name at full font
    // size. Other knobs with valueInFace show fitted value text. A combo with valueInFace shows
    // its name wrapped.
    if (o.items && o.showItemInFace) {
        const std::string name = ItemName(*value, o.items, o.itemCount);
        ImFont* font = ImGui::GetFont();
        const float size = ImGui::GetFontSize();
        DrawCenteredGlyph(dl, k.centre, font, name, font->CalcTextSizeA(size, FLT_MAX, 0.0f, name.c_str()),
                          ImGui::GetColorU32((k.faceHovered || active) ? ImGuiCol_Text : ImGuiCol_TextDisabled), size);
    } else if (o.valueInFace && !o.items) {
        DrawFittedFaceText(dl, k.centre, k.layout.radius, FormatKnobValue(*value, o),
                           ImGui::GetColorU32(ImGuiCol_TextDisabled));
    } else if (o.valueInFace && o.items) {
        const std::string name = ItemName(*value, o.items, o.itemCount);
        DrawWrappedFaceText(dl, k.centre, k.layout.radius, name, ImGui::GetColorU32(ImGuiCol_TextDisabled));
    }
    DrawCaptionOf(k, caption, KnobCaptionTooltip(caption, o));
    ImGui::PopID();
    return changed;
}

// Works through a double copy of the value. *value is written, with truncation, only when Knob
// reports a change; an unchanged knob or an invalid range returns false. Size classes other than
// Medium and Compact are passed to GetKnobSize as 0, and only Large shows its value in the face.
bool KnobInt(const char* label, int* value, int minimum, int maximum, const char* format, int sizeClass,
             int defaultValue, bool allowEqualRange, float captionWidth, std::string_view helpKey)
{
    double v = *value;
    KnobOptions o;
    o.integer = true;
    o.format = format;
    o.allowEqualRange = allowEqualRange;
    o.minimum = minimum;
    o.maximum = maximum;
    o.diameter = GetKnobSize(sizeClass == KnobSize_Medium || sizeClass == KnobSize_Compact ? sizeClass : 0);
    o.captionWidth = captionWidth;
    o.defaultValue = defaultValue;
    o.valueInFace = sizeClass == KnobSize_Large;
    o.helpKey = helpKey;
    if (!Knob(label, &v, o))
        return false;
    *value = static_cast<int>(v);
    return true;
}

// Compact knobs take the frame height as their diameter; any other size class draws at the large
// diameter. The value passes through double and back to float, so only changed values are written.
bool KnobFloat(const char* label, float* value, const char* format, int sizeClass, std::string_view helpKey,
               float minimum, float maximum, float captionWidth, float defaultValue)
{
    double v = *value;
    KnobOptions o;
    o.format = format;
    o.minimum = minimum;
    o.maximum = maximum;
    o.diameter = sizeClass == KnobSize_Compact ? ImGui::GetFrameHeight() : GetKnobSize(KnobSize_Large);
    o.captionWidth = captionWidth;
    o.defaultValue = defaultValue;
    o.valueInFace = sizeClass == KnobSize_Large;
    o.helpKey = helpKey;
    if (!Knob(label, &v, o))
        return false;
    *value = static_cast<float>(v);
    return true;
}

// While a drag is under way, the knob shows the dragged item but *index stays put; the pending
// value carries the shown item between frames. For example, with index 1 dragged to 3, frames show
// 3, and in the release frame dragging is false, so *index becomes 3 and true is returned. Knob's
// own return value is not used: a change is detected by comparison.
bool KnobCombo(const char* label, int* index, const char* const* items, int itemCount, int sizeClass,
               int defaultIndex, std::string_view helpKey, float captionWidth, std::string_view tooltip)
{
    // An out-of-range index is clamped first and already counts as a change.
    if (!items || itemCount <= 0)
        return false;
    bool changed = false;
    const int clamped = std::clamp(*index, 0, itemCount - 1);
    if (clamped != *index) {
        *index = clamped;
        changed = true;
    }
    ImGuiStorage* storage = ImGui::GetStateStorage();
    ImGui::PushID(label);
    // Made under the label's id scope, then popped before Knob pushes the same scope again.
    const ImGuiID kPendingDrag = ImGui::GetID("##combo_pending_drag");
    const ImGuiID kPendingValue = ImGui::GetID("##combo_pending_value");
    ImGui::PopID();
    double v = storage->GetBool(kPendingDrag)
                   ? std::clamp(storage->GetInt(kPendingValue), 0, itemCount - 1)
                   : *index;
    bool dragging = false;
    KnobOptions o;
    o.integer = true;
    o.items = items;
    o.itemCount = itemCount;
    o.allowEqualRange = true;
    o.minimum = 0;
    o.maximum = itemCount - 1;
    o.diameter = GetKnobSize(sizeClass);
    o.captionWidth = captionWidth;
    o.defaultValue = defaultIndex;
    o.valueInFace = sizeClass == KnobSize_Large;
    o.helpKey = helpKey;
    o.dragging = &dragging;
    o.tooltip = tooltip;
    Knob(label, &v, o);
    const int shown = static_cast<int>(v);
    storage->SetBool(kPendingDrag, dragging);
    storage->SetInt(kPendingValue, shown);
    if (!dragging && shown != *index) {
        *index = shown;
        changed = true;
    }
    return changed;
}

// ---------------------------------------------------------------------------
// [SECTION] Buttons

bool KnobButtonWithCaption(const char* id, std::string_view caption, const char* glyph, float diameter,
                           float captionWidth, bool highlighted, const ImVec4* glyphColor)
{
    ImGui::PushID(id);
    // The caption is cut to fit only when the caller gives a caption width.
    KnobItem k = SubmitKnobItem("##knob_button", caption, diameter, captionWidth, captionWidth > 0);
    ReportKnob(id, caption, k);
    // Only a press on the face counts as a click; clicks on the caption do nothing.
    const bool clicked = k.faceHovered && ImGui::IsItemClicked(ImGuiMouseButton_Left);
    const bool disabled = LastItemDisabled();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // A disabled button shows neither hover nor highlight.
    DrawKnobFace(dl, k.centre, k.layout.radius, k.faceHovered && !disabled, highlighted && !disabled,
                 highlighted && !disabled);
    if (glyph && *glyph) {
        ImFont* font = ImGui::GetFont();
        // The glyph starts at 42% of the diameter and shrinks proportionally if wider than 1.5 r,
        // the same fit DrawFittedFaceText uses.
        float size = 0.42f * diameter;
        ImVec2 ts = font->CalcTextSizeA(size, FLT_MAX, 0.0f, glyph);
        if (ts.x > 1.5f * k.layout.radius && ts.x > 0) {
            size *= 1.5f * k.layout.radius / ts.x;
            ts = font->CalcTextSizeA(size, FLT_MAX, 0.0f, glyph);
        }
        const ImU32 colour = glyphColor ? Col(*glyphColor)
                                        : ImGui::GetColorU32(disabled ? ImGuiCol_TextDisabled : ImGuiCol_Text);
        DrawCenteredGlyph(dl, k.centre, font, glyph, ts, colour, size);
    }
    // The caption tooltip names the button's action from its caption.
    DrawCaptionOf(k, caption, TrFormat("common.knob_button_tooltip", std::string(caption)));
    ImGui::PopID();
    return clicked;
}

bool KnobButton(const char* label, const char* glyph, bool highlighted, const ImVec4* glyphColor)
{
    // No caption width: at least the medium knob's width.
    const std::string_view caption = CaptionOf(label);
    // The width is at least the caption text's width, so this button's caption is never truncated.
    // It is also at least 48 scaled pixels.
    const float width = std::max(TextWidth(caption), 48.0f * UiScaleFactor());
    return KnobButtonWithCaption(label, caption, glyph, GetKnobSize(KnobSize_Medium), width, highlighted, glyphColor);
}

bool CompactKnobButton(const char* label, const char* glyph, bool highlighted, const ImVec4* glyphColor,
                       float captionWidth)
{
    // The frame height as diameter lets the button sit in a row of framed widgets at their height.
    return KnobButtonWithCaption(label, CaptionOf(label), glyph, ImGui::GetFrameHeight(), captionWidth, highlighted,
                                 glyphColor);
}

bool SizedKnobButton(const char* label, const char* glyph, int sizeClass, bool highlighted, const ImVec4* glyphColor,
                     float captionWidth)
{
    return KnobButtonWithCaption(label, CaptionOf(label), glyph, GetKnobSize(sizeClass), captionWidth, highlighted,
                                 glyphColor);
}

// The whole square reacts; there is no separate caption. A Shift-click sets shiftValue instead of
// flipping, so Shift-clicking an on toggle with shiftValue true changes nothing and returns false.
bool ToggleKnob(const char* id, bool* value, bool shiftValue, const ImVec4* color)
{
    const float d = ImGui::GetFrameHeight();
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    ImGui::PushID(id);
    ImGui::InvisibleButton("##knob_toggle", ImVec2(d, d));
    ProbeReport(id, "");
    const bool hovered = ImGui::IsItemHovered();
    bool changed = false;
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) {
        const bool next = ImGui::GetIO().KeyShift ? shiftValue : !*value;
        changed = next != *value;
        *value = next;
    }
    ItemTooltip(Tr(*value ? "common.on" : "common.off"));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 centre(cursor.x + d / 2, cursor.y + d / 2);
    // The face is inset 1.5 pixels from the square that holds it.
    DrawKnobFace(dl, centre, d / 2 - 1.5f, hovered, false, *value);
    const char* glyph = *value ? IconToggleOn : IconToggleOff;
    ImFont* font = ImGui::GetFont();
    const float size = 0.8f * ImGui::GetFontSize();
    const ImU32 colour = color ? Col(*color)
                               : ImGui::GetColorU32((hovered || *value) ? ImGuiCol_Text : ImGuiCol_TextDisabled);
    DrawCenteredGlyph(dl, centre, font, glyph, font->CalcTextSizeA(size, FLT_MAX, 0.0f, glyph), colour, size);
    ImGui::PopID();
    return changed;
}

// ---------------------------------------------------------------------------
// [SECTION] BipolarKnob

bool BipolarKnob(const char* label, int* low, int* high, int minimum, int maximum, const char* format,
                 std::string_view helpKey, float captionWidth, std::string_view minimumLabel,
                 std::string_view maximumLabel, int sizeClass)
{
    const ImGuiIO& io = ImGui::GetIO();
    ImGuiStorage* storage = ImGui::GetStateStorage();
    bool changed = false;
    {
        // Both ends are clamped into the range and put in order before use. For example, low 7 and
        // high 2 on 0..10 become 2 and 7, and this counts as a change.
        int lo = std::clamp(*low, minimum, std::max(minimum, maximum));
        int hi = std::clamp(*high, minimum, std::max(minimum, maximum));
        if (lo > hi)
            std::swap(lo, hi);
        changed = lo != *low || hi != *high;
        *low = lo;
        *high = hi;
    }
    const std::string_view caption = CaptionOf(label);
    const float diameter = GetKnobSize(sizeClass);
    ImGui::PushID(label);
    const ImGuiID kMinStart = ImGui::GetID("##range_minimum_start");
    const ImGuiID kMaxStart = ImGui::GetID("##range_maximum_start");
    // Set by a Shift-click on the face. The pending reset is cancelled by any drag movement and
    // carried out on release.
    const ImGuiID kResetPending = ImGui::GetID("##reset_pending");
    const ImGuiID kDragEnabled = ImGui::GetID("##drag_enabled");
    KnobItem k = SubmitKnobItem("##bipolar_knob", caption, diameter, captionWidth, false);
    ReportKnob(label, caption, k);
    const ImGuiID itemId = LastItemId();
    const bool clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
    if (k.faceHovered) {
        const bool doubleClick = ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
        if (clicked) {
            // The second click of a double click turns dragging off so the popup opens without the
            // range moving.
            storage->SetBool(kDragEnabled, !doubleClick);
            storage->SetBool(kResetPending, io.KeyShift);
        }
        if (doubleClick) {
            ImGui::OpenPopup("##bipolar_knob_values");
            // The popup fields are seeded with low in the int slot and high in the double slot.
            g_entryInt = *low;
            g_entry = *high;
        } else if (clicked) {
            storage->SetFloat(kMinStart, static_cast<float>(*low));
            storage->SetFloat(kMaxStart, static_cast<float>(*high));
        }
    } else if (clicked) {
        storage->SetBool(kDragEnabled, false);
        storage->SetBool(kResetPending, false);
    }
    const bool dragging = ImGui::IsItemActive() && storage->GetBool(kDragEnabled);
    if (dragging && !ImGui::IsPopupOpen("##bipolar_knob_values")) {
        const float dy = ImGui::GetMouseDragDelta(ImGuiMouseButton_Left, 0.0f).y;
        if (dy != 0) {
            storage->SetBool(kResetPending, false);
            // 200 pixels of movement span the whole range, and moving up raises the values. For
            // example, on 0..100 a 50-pixel drag upward gives +25. Shift is passed on to
            // MoveRangeByDrag, which also gets the starting ends rounded back from their stored
            // floats.
            const double delta = -static_cast<double>(dy) * (maximum - minimum) / 200.0;
            int lo = 0, hi = 0;
            MoveRangeByDrag(RoundHalfAwayFromZero(storage->GetFloat(kMinStart)),
                            RoundHalfAwayFromZero(storage->GetFloat(kMaxStart)), minimum, maximum, io.KeyShift, &lo,
                            &hi, delta);
            if (lo != *low || hi != *high) {
                *low = lo;
                *high = hi;
                changed = true;
            }
        }
    }
    if (ImGui::IsItemDeactivated()) {
        // A Shift-click released without movement sets both ends to 0.
        if (storage->GetBool(kResetPending)) {
            changed = changed || *low != 0 || *high != 0;
            *low = 0;
            *high = 0;
            storage->SetBool(kResetPending, false);
        }
        storage->SetBool(kDragEnabled, false);
    }

    char text[128] = "";
    // The format must take two ints, low then high. The same text serves as the tooltip and as the
    // face text.
    std::snprintf(text, sizeof text, format ? format : "%d..%d", *low, *high);
    // During a drag the tooltip shows at once; when the face is only hovered, it waits for
    // ItemTooltip.
    if (dragging && MouseDragPastThreshold(ImGuiMouseButton_Left)) {
        ImGui::SetTooltip("%s", text);
        ProbeReportTooltip(text);
    } else if (k.faceHovered) {
        ItemTooltip(text);
    }

    if (ImGui::BeginPopup("##bipolar_knob_values")) {
        const ImGuiInputTextFlags flags = ImGuiInputTextFlags_AutoSelectAll | ImGuiInputTextFlags_EnterReturnsTrue;
        if (ImGui::IsWindowAppearing())
            ImGui::SetKeyboardFocusHere();
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(minimumLabel.data(), minimumLabel.data() + minimumLabel.size());
        ImGui::SameLine();
        ImGui::SetNextItemWidth(10 * ImGui::GetFontSize());
        if (ImGui::InputInt("##minimum", &g_entryInt, 0, 0, flags)) {
            // An entered low is kept between minimum and the current high. For example, with
            // minimum 0 and high 7, entering 9 gives 7. Enter in either field closes the popup.
            const int v = std::min(*high, std::max(g_entryInt, minimum));
            changed = changed || v != *low;
            *low = v;
            ImGui::CloseCurrentPopup();
        }
        ProbeReport("##minimum", "");
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(maximumLabel.data(), maximumLabel.data() + maximumLabel.size());
        ImGui::SameLine();
        ImGui::SetNextItemWidth(10 * ImGui::GetFontSize());
        // The high field edits a local int copy, which is written back to g_entry every frame so a
        // partial edit survives to the next frame.
        int entryHigh = static_cast<int>(g_entry);
        if (ImGui::InputInt("##maximum", &entryHigh, 0, 0, flags)) {
            // An entered high is kept between the current low and maximum.
            const int v = std::min(maximum, std::max(entryHigh, *low));
            changed = changed || v != *high;
            *high = v;
            ImGui::CloseCurrentPopup();
        }
        g_entry = entryHigh;
        ProbeReport("##maximum", "");
        ImGui::EndPopup();
    }
    if (changed)
        MarkItemEdited(itemId);

    ImDrawList* dl = ImGui::GetWindowDrawList();
    DrawKnobFace(dl, k.centre, k.layout.radius, k.faceHovered, dragging, false);
    const float lo = static_cast<float>(KnobFraction(*low, minimum, maximum));
    const float hi = static_cast<float>(KnobFraction(*high, minimum, maximum));
    // The arc fills the band between the two ends, with a marker at each end.
    DrawKnobValueArc(dl, k.centre, k.layout.radius, diameter, lo, hi, true, lo, true, hi, false, 0.0f);
    DrawFittedFaceText(dl, k.centre, k.layout.radius, text,
                       ImGui::GetColorU32((k.faceHovered || dragging) ? ImGuiCol_Text : ImGuiCol_TextDisabled));
    // The caption tooltip is the generic range text plus a line of help; the newline is added even
    // when helpKey is empty.
    std::string tooltip = Tr("common.bipolar_knob_tooltip");
    tooltip += "\n";
    if (!helpKey.empty())
        tooltip += Tr(std::string(helpKey).c_str());
    DrawCaptionOf(k, caption, tooltip);
    ImGui::PopID();
    return changed;
}
