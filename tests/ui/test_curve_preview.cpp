/*
 * Checks how the curve preview turns an input value into a canvas point by running the modifier
 * chain held in a CurvePreviewContext, how the samplers fill the context's points, and which note
 * monitor events feed a preview. The context carries the modifiers, the preview kind, the input
 * axis and the canvas rectangle, and EvaluateModifierForPreview reads all of them.
 * SampleCurveAdaptive and SampleCurveCanvas append to context.points, so a test clears them before
 * sampling again. Canvas y grows downwards, so each expected y is canvasBottom minus the output's
 * height.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/curves.h"
#include "support/curve_modifier.h"
#include "ui/rules/curve_preview.h"

TEST(CurvePreview, MapsInputAndOutputToTheCanvas)
{
    std::vector<Modifier> modifiers = {CurveModifier(CurveType::Power, 1)};
    CurvePreviewContext context;
    context.modifiers = &modifiers;
    context.canvasLeft = 10;
    context.canvasWidth = 126;
    context.canvasHeight = 126;
    context.canvasBottom = 200;

    const CurveCanvasPoint p = EvaluateModifierForPreview(context, 64);
    // Input 64 lands 63 pixels into the 126-pixel-wide canvas, counted from canvasLeft 10.
    EXPECT_FLOAT_EQ(p.x, 10 + 63);
    // Power at strength 1 takes input 64 to a height of 31.5, half the 63 of the straight line.
    EXPECT_FLOAT_EQ(p.y, 200 - 31.5f);

    context.modifiersEnabled = false;
    const CurveCanvasPoint off = EvaluateModifierForPreview(context, 64);
    // With the modifiers switched off, the output equals the input, so the point lies on the
    // straight line at height 63.
    EXPECT_FLOAT_EQ(off.y, 200 - 63);
}

TEST(CurvePreview, UsesOnlyTheModifiersOfItsKindAndIgnoresChannelMasks)
{
    Modifier cc = CurveModifier(CurveType::Power, 1, ModifierType::CcCurve);
    // A mask of 0 would drop this modifier if the preview honoured channel masks; the test shows
    // that it does not.
    cc.channelMask = 0; // would exclude every channel
    Modifier velocity = CurveModifier(CurveType::Power, 1);
    std::vector<Modifier> modifiers = {cc, velocity};
    CurvePreviewContext context;
    context.modifiers = &modifiers;
    context.kind = CurvePreviewKind::Controller;
    context.axisMin = 0;
    // An axis from 0 with a span of 127 on a 127-pixel canvas maps each output unit to one pixel,
    // so y can be compared with EvaluateCurve directly.
    context.axisSpan = 127;
    context.canvasWidth = 127;
    context.canvasHeight = 127;
    context.canvasBottom = 127;
    // CC curve alone: 127 * ((64-1)/126)^2 + ... evaluated by the formula.
    const double expected = EvaluateCurve(cc, 64);
    const CurveCanvasPoint p = EvaluateModifierForPreview(context, 64);
    // Only the CC curve counts for a controller preview; the velocity modifier after it would
    // change the result if it were applied.
    EXPECT_NEAR(p.y, 127 - expected, 1e-4);
}

TEST(CurvePreview, AdaptiveSamplingEndsAtTheLastPointAndRefinesCurves)
{
    std::vector<Modifier> modifiers = {CurveModifier(CurveType::Power, 3)};
    CurvePreviewContext context;
    context.modifiers = &modifiers;
    context.canvasLeft = 0;
    context.canvasWidth = 1000;
    context.canvasHeight = 1000;
    context.canvasBottom = 1000;
    context.axisSpan = 126;

    const CurveCanvasPoint first = EvaluateModifierForPreview(context, 1);
    const CurveCanvasPoint last = EvaluateModifierForPreview(context, 127);
    // Samples between input 1 and input 127 and ends with the end point passed in; the start point
    // is the caller's own and is not appended.
    SampleCurveAdaptive(context, 2, 1, first.y, 127, last);
    ASSERT_GT(context.points.size(), 1u);
    // The last point appended is exactly the end point given, so a polyline built from pieces
    // joins up without gaps.
    EXPECT_FLOAT_EQ(context.points.back().x, last.x);
    EXPECT_FLOAT_EQ(context.points.back().y, last.y);
    for (size_t i = 1; i < context.points.size(); ++i)
        EXPECT_GT(context.points[i].x, context.points[i - 1].x);

    // A straight line needs no extra points.
    std::vector<Modifier> identity = {Modifier{}};
    context.modifiers = &identity;
    context.points.clear();
    const CurveCanvasPoint a = EvaluateModifierForPreview(context, 10);
    const CurveCanvasPoint b = EvaluateModifierForPreview(context, 11);
    SampleCurveAdaptive(context, 2, 10, a.y, 11, b);
    // A straight segment from input 10 to 11 gets no points in between, only its end point.
    EXPECT_EQ(context.points.size(), 1u);
}

TEST(PreviewSource, PicksEventsOfTheSelectedRouteAndPort)
{
    NoteMonitorEvent toPort5;
    toPort5.outputSide = true;
    toPort5.routeId = 77;
    toPort5.portKey = 5;
    NoteMonitorEvent toPort6 = toPort5;
    toPort6.portKey = 6;
    NoteMonitorEvent otherRoute = toPort5;
    otherRoute.routeId = 78;
    NoteMonitorEvent input;
    input.outputSide = false;
    input.portKey = 9;

    const PreviewSourceSelection route{1, 77, 0};
    // With a first field of 1, any output event of route 77 matches, whatever its port.
    EXPECT_TRUE(MatchesPreviewSource(route, toPort5));
    EXPECT_TRUE(MatchesPreviewSource(route, toPort6));
    EXPECT_FALSE(MatchesPreviewSource(route, otherRoute));

    // With a first field of 2, both the route and the port must match.
    const PreviewSourceSelection output{2, 77, 5};
    EXPECT_TRUE(MatchesPreviewSource(output, toPort5));
    EXPECT_FALSE(MatchesPreviewSource(output, toPort6));
    EXPECT_FALSE(MatchesPreviewSource(output, otherRoute));

    // With a first field of 0, only input events on port 9 match; an output event on the same port
    // does not.
    const PreviewSourceSelection inputPort{0, 0, 9};
    EXPECT_TRUE(MatchesPreviewSource(inputPort, input));
    NoteMonitorEvent outputOnPort9 = toPort5;
    outputOnPort9.portKey = 9;
    EXPECT_FALSE(MatchesPreviewSource(inputPort, outputOnPort9));

    // A first field of 7 matches nothing, even when the route and port agree.
    EXPECT_FALSE(MatchesPreviewSource(PreviewSourceSelection{7, 77, 5}, toPort5));
}

TEST(CurvePreview, RunsLuaAndScaleModifiersLikeTheChain)
{
    Modifier lua;
    lua.type = ModifierType::Lua;
    // Each script function returns a changed value: onNoteOn divides it and onCC adds to it, so
    // the velocity and controller previews give different results for the same script.
    lua.luaScript = "function onNoteOn(n, v, c, i) return n, v / (2 * i), c end\n"
                    "function onCC(n, v, c, i) return n, v + i, c end";
    Modifier transpose;
    transpose.type = ModifierType::Transpose;
    transpose.transpose = 12;
    std::vector<Modifier> modifiers = {lua, transpose};
    CurvePreviewContext context;
    context.modifiers = &modifiers;
    context.previewNote = 60;
    context.canvasWidth = 126;
    context.canvasHeight = 126;
    context.canvasBottom = 126;
    // The velocity preview runs onNoteOn, and the transpose after it moves the note but leaves the
    // velocity alone: 101 comes out at a height of 49.5.
    EXPECT_FLOAT_EQ(EvaluateModifierForPreview(context, 101).y, 126 - 49.5f);

    context.kind = CurvePreviewKind::Controller;
    context.axisMin = 0;
    context.axisSpan = 127;
    context.canvasHeight = 127;
    context.canvasBottom = 127;
    // The controller preview runs onCC instead: 100 comes out at a height of 101 on the 0 to 127
    // axis.
    EXPECT_FLOAT_EQ(EvaluateModifierForPreview(context, 100).y, 127 - 101.0f);
}

TEST(CurvePreview, CanvasPolylineCoversTheAxisInIncreasingX)
{
    struct Case {
        CurvePreviewKind kind;
        double axisMin;
        CurveType curve;
        double curveStrength;
        bool straight;
    };
    const Case cases[] = {
        {CurvePreviewKind::Velocity, 1, CurveType::CompressExpand, 0, true},
        // 0 stays 0 while 0.5 already reaches the output minimum 1: a kink.
        {CurvePreviewKind::Controller, 0, CurveType::CompressExpand, 0, false},
        {CurvePreviewKind::Velocity, 1, CurveType::Sigmoid, 100, false},
        {CurvePreviewKind::Pressure, 0, CurveType::Sigmoid, 60, false},
    };
    for (const Case& c : cases) {
        // The modifier type is picked to match the preview kind, because a preview uses only
        // modifiers of its own kind.
        std::vector<Modifier> modifiers = {CurveModifier(c.curve, c.curveStrength,
                                                 c.kind == CurvePreviewKind::Velocity   ? ModifierType::VelocityCurve
                                                 : c.kind == CurvePreviewKind::Pressure ? ModifierType::Aftertouch
                                                                                        : ModifierType::CcCurve)};
        CurvePreviewContext context;
        context.modifiers = &modifiers;
        context.kind = c.kind;
        context.axisMin = c.axisMin;
        context.axisSpan = 127 - c.axisMin;
        context.canvasLeft = 10;
        context.canvasWidth = 400;
        context.canvasHeight = 400;
        context.canvasBottom = 410;
        SampleCurveCanvas(context);
        // The number of whole inputs on the axis: 127 for velocity from 1, and 128 for the axes
        // that start at 0.
        const size_t whole = static_cast<size_t>(128 - c.axisMin);
        if (c.straight)
            EXPECT_EQ(context.points.size(), whole) << "one point per whole input on a straight line";
        else
            EXPECT_GT(context.points.size(), whole) << "steep parts are refined";
        EXPECT_FLOAT_EQ(context.points.front().x, 10);
        // The polyline runs from canvasLeft 10 to 10 + 400, the full canvas width.
        EXPECT_FLOAT_EQ(context.points.back().x, 410);
        for (size_t i = 1; i < context.points.size(); ++i)
            ASSERT_GT(context.points[i].x, context.points[i - 1].x);
    }
}
