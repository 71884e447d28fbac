/*
 * Exercises ApplyModifierChain, which runs an ordered list of Modifier entries over one message's
 * decoded fields in place. View holds those fields and has factories for note-on, note-off,
 * control change and channel pressure. RunChain passes the controller and pressure pointers only
 * when the view carries them, together with a global scale mask and root. Each modifier's key mask
 * and channel mask are checked against the message as the earlier modifiers left it. The tests fix
 * clamping, filtering, which modifier types touch which values, scale snapping and what the Lua
 * modifier sees.
 */
#include <gtest/gtest.h>

#include "engine/modifier_chain.h"
#include "engine/scales.h"

namespace {

// The decoded fields of one message, as the output path hands them over.
struct View {
    bool isNoteOn = true;
    double velocity = 100;
    uint8_t note = 60;
    uint8_t channel = 0;
    uint8_t controllerNumber = 7;
    double controllerValue = 0;
    double pressure = 0;
    // These flags decide whether RunChain hands the chain a pointer to the controller or pressure;
    // without them the chain cannot reach those values.
    bool hasController = false;
    bool hasPressure = false;

    static View NoteOn(uint8_t note, double velocity = 100, uint8_t channel = 0)
    {
        View v;
        v.note = note;
        v.velocity = velocity;
        v.channel = channel;
        return v;
    }
    // A note-off reuses the note-on layout, holding the release velocity in the velocity field
    // with isNoteOn false.
    static View NoteOff(uint8_t note, double releaseVelocity)
    {
        View v = NoteOn(note, releaseVelocity);
        v.isNoteOn = false;
        return v;
    }
    static View ControlChange(uint8_t controller, double value, uint8_t channel = 0)
    {
        View v;
        v.isNoteOn = false;
        v.velocity = 0;
        // Note 255 marks a message with no note; the chain must leave it at 255.
        v.note = 255;
        v.channel = channel;
        v.controllerNumber = controller;
        v.controllerValue = value;
        v.hasController = true;
        return v;
    }
    static View ChannelPressure(double value)
    {
        View v;
        v.isNoteOn = false;
        v.velocity = 0;
        v.note = 255;
        v.pressure = value;
        v.hasPressure = true;
        return v;
    }
};

// The 1 is the input ordinal that a Lua modifier sees as input_index. The default mask 0xFFF sets
// all twelve low bits, with root 0.
void RunChain(const std::vector<Modifier>& chain, View& v, uint16_t globalMask = 0xFFF, uint8_t globalRoot = 0)
{
    ApplyModifierChain(chain, v.isNoteOn, v.velocity, v.note, v.channel, 1,
                       v.hasController ? &v.controllerNumber : nullptr, v.hasController ? &v.controllerValue : nullptr,
                       v.hasPressure ? &v.pressure : nullptr, globalMask, globalRoot);
}

// Opens the key range to all 128 notes. A default Modifier skips notes outside piano range, so 20
// is skipped and 21 is not.
Modifier AllKeys(ModifierType type)
{
    Modifier m;
    m.type = type;
    m.keyMask.min = 0;
    m.keyMask.max = 127;
    return m;
}

Modifier Transpose(int semitones)
{
    Modifier m = AllKeys(ModifierType::Transpose);
    m.transpose = static_cast<int8_t>(semitones);
    return m;
}

Modifier Scale(uint8_t root, uint8_t type, ScaleSnappingMode mode = ScaleSnappingMode::NearestUp)
{
    Modifier m = AllKeys(ModifierType::Scale);
    m.scaleRoot = root;
    m.scaleType = type;
    m.scaleSnappingMode = mode;
    return m;
}

// Power with strength 1: 64 -> 32.5, an easy value to recognise.
Modifier HalvingCurve(ModifierType type)
{
    Modifier m = AllKeys(type);
    m.curveType = CurveType::Power;
    m.curveStrength = 1.0;
    return m;
}

} // namespace

TEST(ModifierChain, EmptyOrInactiveListsChangeNothing)
{
    Modifier inactive = Transpose(5);
    inactive.active = false;
    // Both an empty list and a list whose only modifier is inactive must leave every field as it
    // was.
    for (const std::vector<Modifier>& chain : {std::vector<Modifier>{}, std::vector<Modifier>{inactive}}) {
        View v = View::NoteOn(60, 90, 3);
        RunChain(chain, v);
        EXPECT_EQ(v.note, 60);
        EXPECT_EQ(v.velocity, 90);
        EXPECT_EQ(v.channel, 3);
    }
}

TEST(ModifierChain, TransposeClampsToTheMidiRange)
{
    struct Case {
        int transpose;
        uint8_t note;
        uint8_t expected;
    };
    // Results clamp to 0..127: 120 + 12 gives 127 and 5 - 12 gives 0. The int8_t extremes 127 and
    // -128 clamp the same way.
    for (const Case& c : {Case{12, 120, 127}, Case{-12, 5, 0}, Case{7, 60, 67}, Case{127, 100, 127}, Case{-128, 20, 0}}) {
        View v = View::NoteOn(c.note);
        RunChain({Transpose(c.transpose)}, v);
        EXPECT_EQ(v.note, c.expected) << c.transpose << " on " << int(c.note);
    }
}

TEST(ModifierChain, LaterModifiersFilterOnTheChangedNote)
{
    Modifier first = Transpose(1);
    // Both modifiers accept key 60 only. The first moves the note to 61, so the second, filtering
    // on the changed note, no longer matches, and the result is 61 rather than 62.
    first.keyMask.min = first.keyMask.max = 60;
    Modifier second = first;
    View v = View::NoteOn(60);
    RunChain({first, second}, v);
    EXPECT_EQ(v.note, 61);
}

TEST(ModifierChain, LaterModifiersFilterOnTheChangedChannel)
{
    Modifier toChannel5 = AllKeys(ModifierType::Channel);
    toChannel5.channelOut = 5;
    Modifier onlyChannel0 = Transpose(12);
    // The transpose accepts channel 0 only; once the first modifier has moved the message to
    // channel 5, the transpose no longer applies.
    onlyChannel0.channelMask = 1u << 0;
    View v = View::NoteOn(60, 100, 0);
    RunChain({toChannel5, onlyChannel0}, v);
    EXPECT_EQ(v.channel, 5);
    EXPECT_EQ(v.note, 60);
}

TEST(ModifierChain, KeyMaskBitsAndChannelMaskFilter)
{
    Modifier m = Transpose(12);
    // m0 holds keys 0..63 and m1 keys 64..127. Clearing bit 60 of m0, or bit 36 of m1, excludes
    // that key even inside min..max.
    m.keyMask.m0 &= ~(uint64_t{1} << 60);
    View excludedKey = View::NoteOn(60);
    RunChain({m}, excludedKey);
    EXPECT_EQ(excludedKey.note, 60);

    m = Transpose(12);
    m.keyMask.m1 &= ~(uint64_t{1} << (100 - 64));
    View excludedHighKey = View::NoteOn(100);
    RunChain({m}, excludedHighKey);
    EXPECT_EQ(excludedHighKey.note, 100);

    m = Transpose(12);
    // Channel mask bit n admits channel n; all sixteen bits except bit 9 are set.
    m.channelMask = 0xFFFF & ~(1u << 9);
    View excludedChannel = View::NoteOn(60, 100, 9);
    RunChain({m}, excludedChannel);
    EXPECT_EQ(excludedChannel.note, 60);

    View otherChannel = View::NoteOn(60, 100, 8);
    RunChain({m}, otherChannel);
    EXPECT_EQ(otherChannel.note, 72);
}

TEST(ModifierChain, DefaultKeyRangeSkipsNotesOutsidePianoRange)
{
    Modifier m;
    m.type = ModifierType::Transpose;
    m.transpose = 1;
    View low = View::NoteOn(20);
    View inRange = View::NoteOn(21);
    RunChain({m}, low);
    RunChain({m}, inRange);
    EXPECT_EQ(low.note, 20);
    EXPECT_EQ(inRange.note, 22);
}

TEST(ModifierChain, ControlChangePassesTransposeAndScaleUntouched)
{
    Modifier narrowTranspose = Transpose(12);
    narrowTranspose.keyMask.min = narrowTranspose.keyMask.max = 60;
    View v = View::ControlChange(7, 100);
    // Neither a full-range transpose, a key-60 transpose nor a scale may change a control change's
    // note, number or value.
    RunChain({Transpose(12), narrowTranspose, Scale(0, 1)}, v);
    EXPECT_EQ(v.note, 255);
    EXPECT_EQ(v.controllerNumber, 7);
    EXPECT_EQ(v.controllerValue, 100);
}

TEST(ModifierChain, CcCurveHonoursTheChannelMask)
{
    Modifier curve = HalvingCurve(ModifierType::CcCurve);
    // Only channel 2 is admitted, so channel 3 keeps 64 while channel 2 is halved to 32.5.
    curve.channelMask = 1u << 2;
    View excluded = View::ControlChange(1, 64, 3);
    RunChain({curve}, excluded);
    EXPECT_EQ(excluded.controllerValue, 64);

    View included = View::ControlChange(1, 64, 2);
    RunChain({curve}, included);
    EXPECT_DOUBLE_EQ(included.controllerValue, 32.5);
}

TEST(ModifierChain, NoteOffKeepsReleaseVelocityButIsTransposedAndRechannelled)
{
    Modifier channel = AllKeys(ModifierType::Channel);
    channel.channelOut = 9;
    View off = View::NoteOff(60, 64);
    // A note-off keeps its release velocity through the velocity curve but follows the transpose
    // and the channel change, so it still matches the moved note-on.
    RunChain({HalvingCurve(ModifierType::VelocityCurve), Transpose(2), channel}, off);
    EXPECT_EQ(off.velocity, 64);
    EXPECT_EQ(off.note, 62);
    EXPECT_EQ(off.channel, 9);

    View on = View::NoteOn(60, 64);
    RunChain({HalvingCurve(ModifierType::VelocityCurve), Transpose(2), channel}, on);
    EXPECT_DOUBLE_EQ(on.velocity, 32.5);
    EXPECT_EQ(on.note, 62);
    EXPECT_EQ(on.channel, 9);
}

TEST(ModifierChain, ChannelOutOfRangeIsKeptToFourBits)
{
    Modifier channel = AllKeys(ModifierType::Channel);
    // 200 is out of range for a channel and is expected to become 15, the highest channel.
    channel.channelOut = 200;
    View v = View::NoteOn(60);
    RunChain({channel}, v);
    EXPECT_EQ(v.channel, 15);
}

TEST(ModifierChain, CurvesActOnlyOnTheirOwnValue)
{
    View cc = View::ControlChange(1, 64);
    // Aftertouch and velocity curves skip a control change. For channel pressure the CC curve is
    // skipped, and only the aftertouch curve halves 64 to 32.5.
    RunChain({HalvingCurve(ModifierType::Aftertouch), HalvingCurve(ModifierType::VelocityCurve)}, cc);
    EXPECT_EQ(cc.controllerValue, 64);

    View pressure = View::ChannelPressure(64);
    RunChain({HalvingCurve(ModifierType::CcCurve), HalvingCurve(ModifierType::Aftertouch)}, pressure);
    EXPECT_DOUBLE_EQ(pressure.pressure, 32.5);
}

TEST(ModifierChain, ScaleSnapsWithItsOwnOrTheGlobalScale)
{
    View own = View::NoteOn(61);
    // Root 0, scale type 1 and NearestDown snap note 61 down to 60.
    RunChain({Scale(0, 1, ScaleSnappingMode::NearestDown)}, own);
    EXPECT_EQ(own.note, 60);

    Modifier global = Scale(0, 0);
    global.scaleUsesGlobal = true;
    View followsGlobal = View::NoteOn(61);
    // With scaleUsesGlobal, the mask passed to the chain decides the snap: with 0xAB5 and root 0,
    // note 61 becomes 62.
    RunChain({global}, followsGlobal, 0xAB5, 0);
    EXPECT_EQ(followsGlobal.note, 62);

    // An empty global scale leaves the note alone.
    View emptyGlobal = View::NoteOn(61);
    RunChain({global}, emptyGlobal, 0, 0);
    EXPECT_EQ(emptyGlobal.note, 61);

    // The global root matters to WhiteKeys: A minor from the global scale.
    global.scaleSnappingMode = ScaleSnappingMode::WhiteKeys;
    View whiteKeys = View::NoteOn(60);
    RunChain({global}, whiteKeys, BuildScaleMask(9, 2), 9);
    EXPECT_EQ(whiteKeys.note, 69);
}

TEST(ModifierChain, ScaleTypeAboveTheTableActsAsTheLastRow)
{
    // Type 200 lies past the scale table and must snap every note from 40 to 79 exactly as type
    // 119, the last row, does.
    for (int note = 40; note < 80; ++note) {
        View high = View::NoteOn(static_cast<uint8_t>(note));
        View last = high;
        RunChain({Scale(3, 200)}, high);
        RunChain({Scale(3, 119)}, last);
        EXPECT_EQ(high.note, last.note) << note;
    }
}

TEST(ModifierChain, LuaModifierSeesAndChangesTheMessage)
{
    Modifier lua = AllKeys(ModifierType::Lua);
    // With input ordinal 1 the note becomes 60 + 1 and the velocity 100 / 2. The script sees
    // zero-based channel 0 as 1 and returns 2, which maps back to zero-based 1.
    lua.luaScript = "function onNoteOn(n, v, c, i) return n + i, v / 2, c + 1 end";
    View v = View::NoteOn(60, 100, 0);
    RunChain({lua}, v); // input ordinal 1
    EXPECT_EQ(v.note, 61);
    EXPECT_EQ(v.velocity, 50);
    EXPECT_EQ(v.channel, 1);
}
