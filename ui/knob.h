#pragma once
// The knob family: every number, choice and push button of the windows is a
// rotary knob drawn on the draw list. Each widget keeps its interaction state
// (drag origin, pending index, reset flags) in the window's state storage
// under fixed ids inside the id scope of its label, so callers own only the
// values. A label's part before "##" is its caption; captions are shown as
// text. UI thread only.
#include <imgui.h>

#include <string_view>

#include "ui/rules/knob_math.h"

// The optional arguments of Knob.
struct KnobOptions {
    bool integer = false;
    const char* format = nullptr;            // printf format of the value (an int for integer knobs)
    const char* const* items = nullptr;      // non-null: a combo over these names (value = index)
    int itemCount = 0;
    bool toggle = false;                     // a press flips between minimum and maximum
    bool showItemInFace = false;
    bool allowEqualRange = false;
    double minimum = 0.0, maximum = 1.0;
    float diameter = 0.0f;                   // 0 or less: the large size
    float captionWidth = 0.0f;               // 0 or less: the caption's own width
    double defaultValue = 0.0, secondaryDefault = 0.0;
    bool valueInFace = false;
    std::string_view helpKey;                // appended to the caption tooltip
    const char* const* displayNames = nullptr; // instead of items in the value tooltip
    bool* dragging = nullptr;                // out: a drag is armed
    std::string_view tooltip;                // replaces the caption tooltip
    double* secondary = nullptr;             // a second value on the same range
    std::string_view secondaryTooltipKey;
};

// Returns true when the value changed this frame.
bool Knob(const char* label, double* value, const KnobOptions& options);

bool KnobInt(const char* label, int* value, int minimum, int maximum, const char* format, int sizeClass,
             int defaultValue, bool allowEqualRange = false, float captionWidth = 0.0f,
             std::string_view helpKey = {});
bool KnobFloat(const char* label, float* value, const char* format, int sizeClass, std::string_view helpKey,
               float minimum, float maximum, float captionWidth = 0.0f, float defaultValue = 0.0f);
// The new index is reported once, when the drag that chose it ends.
bool KnobCombo(const char* label, int* index, const char* const* items, int itemCount, int sizeClass,
               int defaultIndex, std::string_view helpKey = {}, float captionWidth = 0.0f,
               std::string_view tooltip = {});

// Knob-shaped push buttons: true on the frame the face is clicked.
bool KnobButton(const char* label, const char* glyph, bool highlighted, const ImVec4* glyphColor = nullptr);
bool CompactKnobButton(const char* label, const char* glyph, bool highlighted, const ImVec4* glyphColor = nullptr,
                       float captionWidth = 0.0f);
bool SizedKnobButton(const char* label, const char* glyph, int sizeClass, bool highlighted,
                     const ImVec4* glyphColor = nullptr, float captionWidth = 0.0f);
// The same with the id scope and the caption apart, for captions that are
// user text (a port or preset name is shown whole, never read as an id).
bool KnobButtonWithCaption(const char* id, std::string_view caption, const char* glyph, float diameter,
                           float captionWidth, bool highlighted, const ImVec4* glyphColor);

// An on/off knob; Shift+click sets the Shift value.
bool ToggleKnob(const char* id, bool* value, bool shiftValue, const ImVec4* color = nullptr);

// The range [low, high] inside [minimum, maximum]; the format takes both.
bool BipolarKnob(const char* label, int* low, int* high, int minimum, int maximum, const char* format,
                 std::string_view helpKey, float captionWidth, std::string_view minimumLabel,
                 std::string_view maximumLabel, int sizeClass);

// Drawing shared by the family and the section headers.
float GetKnobSize(int sizeClass);
void DrawKnobFace(ImDrawList* drawList, ImVec2 centre, float radius, bool hovered, bool active, bool on);
void DrawKnobValueArc(ImDrawList* drawList, ImVec2 centre, float radius, float diameter, float low, float high,
                      bool firstMarker, float firstPosition, bool secondMarker, float secondPosition,
                      bool secondary, float secondaryPosition);
ImVec2 CalcCenteredGlyphPosition(ImVec2 centre, const ImFont* font, std::string_view text, ImVec2 textSize,
                                 float fontSize);
void DrawCenteredGlyph(ImDrawList* drawList, ImVec2 centre, const ImFont* font, std::string_view text,
                       ImVec2 textSize, ImU32 color, float fontSize);
// The caption under a knob: the cut text when one was made; the tooltip
// (usage hints) shows while the mouse rests on the caption.
void DrawKnobCaption(std::string_view caption, std::string_view shown, ImVec2 position, ImVec2 size,
                     std::string_view tooltip);
