/*
 * Pure number rules for knobs: their size by class, a value from a vertical drag or a typed entry,
 * the value's fraction of its range, a two-ended range moved or spread by a drag, and where a
 * knob's face and caption go. No function keeps state.
 */
#include "ui/rules/knob_math.h"

#include <algorithm>
#include <cmath>

float KnobDiameterFor(int sizeClass, float scale, float frameHeight)
{
    switch (sizeClass) {
    case KnobSize_Medium: return 48.0f * scale;
    case KnobSize_Compact: return frameHeight;
    // Any class other than Medium and Compact gets the 84-px large size, the same size a grid knob
    // has at scale 1.
    default: return 84.0f * scale;
    }
}

double RoundHalfAwayFromZero(double v)
{
    // std::round rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    return std::round(v);
}

double KnobDragValue(double dragStart, float dy, double minimum, double maximum, bool integer)
{
    // 200 px of drag spans the whole range, and dragging up (negative dy) raises the value: in 0
    // to 100, start 50 and dy -40 give 70.
    double v = dragStart - static_cast<double>(dy) * (maximum - minimum) / 200.0;
    v = std::clamp(v, minimum, maximum);
    return integer ? RoundHalfAwayFromZero(v) : v;
}

double KnobEntryValue(double entry, double minimum, double maximum, bool integer)
{
    // std::clamp would return NaN unchanged, so NaN becomes the minimum first.
    if (std::isnan(entry))
        entry = minimum;
    double v = std::clamp(entry, minimum, maximum);
    return integer ? RoundHalfAwayFromZero(v) : v;
}

double KnobFraction(double value, double minimum, double maximum)
{
    // The negated test makes equal, inverted or NaN bounds all give 0 rather than divide by zero.
    if (!(maximum > minimum))
        return 0.0;
    return std::clamp((value - minimum) / (maximum - minimum), 0.0, 1.0);
}

void MoveRangeByDrag(double startLow, double startHigh, int minimum, int maximum, bool spread, int* outLow,
                     int* outHigh, double delta)
{
    const double lo0 = std::clamp(startLow, double(minimum), double(maximum));
    const double hi0 = std::clamp(startHigh, double(minimum), double(maximum));
    const double roomAbove = maximum - hi0;
    const double roomBelow = lo0 - minimum;
    double lo = lo0, hi = hi0;
    if (spread) {
        // Spreading moves the ends by d in opposite directions. They may meet in the middle but
        // not cross, and may widen only by the smaller room, so neither passes a limit: 40..60 in
        // 0..100 with delta -15 stops at 50..50.
        const double lowest = -(hi0 - lo0) / 2.0;
        const double highest = std::max(0.0, std::min(roomAbove, roomBelow));
        const double d = std::clamp(delta, std::min(lowest, highest), highest);
        hi += d;
        lo -= d;
    } else {
        // Moving shifts both ends together and keeps the width; the max keeps clamp's lower bound
        // at or below its upper one. 40..60 with delta 50 stops at 80..100.
        const double d = std::clamp(delta, -roomBelow, std::max(-roomBelow, roomAbove));
        hi += d;
        lo += d;
    }
    int l = std::clamp(static_cast<int>(RoundHalfAwayFromZero(lo)), minimum, maximum);
    int h = std::clamp(static_cast<int>(RoundHalfAwayFromZero(hi)), minimum, maximum);
    // Inputs given with the low end above the high one come out ordered.
    if (l > h)
        std::swap(l, h);
    *outLow = l;
    *outHigh = h;
}

KnobLayout ComputeKnobLayout(float x, float y, float diameter, float captionWidth, float captionTextWidth,
                             float shownCaptionWidth, float textHeight, float spacingY, bool hasCaption)
{
    KnobLayout k;
    // A fixed caption width wins over the text's width; either way the knob is never narrower than
    // its face.
    float w = captionWidth > 0 ? captionWidth : captionTextWidth;
    w = std::max(w, diameter);
    k.width = w;
    // Half a pixel of tolerance keeps float noise from marking a caption that fits as cut.
    k.cutCaption = captionTextWidth > w + 0.5f;
    const float captionHeight = hasCaption ? spacingY + textHeight : 0.0f;
    k.height = diameter + captionHeight;
    k.faceX = x + (w - diameter) / 2;
    k.faceY = y;
    // The face circle is inset 2 px, so centerY = y + radius + 2 is the middle of the face.
    k.radius = diameter / 2 - 2;
    k.centerX = x + w / 2;
    k.centerY = y + k.radius + 2;
    k.captionX = x + (w - shownCaptionWidth) / 2;
    k.captionY = y + diameter + spacingY;
    return k;
}
