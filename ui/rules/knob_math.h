#pragma once
// The arithmetic of the knob family, apart from drawing: value mapping,
// rounding, drag steps, range moves and the knob layout. Pure functions.

// Knob size classes: the diameter a caller asks for.
enum KnobSizeClass : int {
    KnobSize_Large = 0,   // 84 px at a 16 px font
    KnobSize_Medium = 1,  // 48 px at a 16 px font
    KnobSize_Compact = 2, // the frame height
};

// The diameter of a size class at scale s; any class other than Medium and
// Compact counts as Large.
float KnobDiameterFor(int sizeClass, float scale, float frameHeight);

// Half away from zero: 62.5 -> 63, -2.5 -> -3.
double RoundHalfAwayFromZero(double v);

// Knobs move by (maximum - minimum) / 200 per pixel; dy is the mouse's
// vertical travel since the press, positive downwards, so dragging up raises
// the value. Clamped to the range, then rounded for integer knobs.
double KnobDragValue(double dragStart, float dy, double minimum, double maximum, bool integer);

// A typed entry of the value popup: clamped, rounded for integer knobs.
double KnobEntryValue(double entry, double minimum, double maximum, bool integer);

// Where a value sits on the knob's scale, 0..1 (0 for an empty range).
double KnobFraction(double value, double minimum, double maximum);

// Moves or spreads the integer range [startLow, startHigh] inside
// [minimum, maximum] by delta. Spread widens it symmetrically as far as the
// nearer limit allows and narrows it at most to its centre; a move shifts
// both ends without leaving the limits. Results rounded half away from zero.
void MoveRangeByDrag(double startLow, double startHigh, int minimum, int maximum, bool spread, int* outLow,
                     int* outHigh, double delta);

// The shared layout of a knob or knob button at the cursor (x, y).
struct KnobLayout {
    float width = 0;         // item width: max(caption width, diameter)
    float height = 0;        // diameter + caption height
    float faceX = 0, faceY = 0; // top-left corner of the face square
    float centerX = 0, centerY = 0;
    float radius = 0;
    float captionX = 0, captionY = 0;
    bool cutCaption = false; // the caption is wider than the item and must be cut
};

// captionWidth <= 0 takes the caption's own text width; captionTextWidth is
// the caption's measured width, 0 for no caption; shownCaptionWidth the width
// of what is drawn (the cut caption when one is made).
KnobLayout ComputeKnobLayout(float x, float y, float diameter, float captionWidth, float captionTextWidth,
                             float shownCaptionWidth, float textHeight, float spacingY, bool hasCaption);
