/*
 * Applies a route's modifiers, in list order, to one message's velocity, note and channel, and to
 * its controller or pressure value when one is passed, editing them in place. ApplyModifierChain
 * walks the list and, when given a chain site, builds a Lua call site for each Lua modifier.
 * ApplyModifierStep skips inactive modifiers and those whose key or channel mask does not match,
 * then changes fields according to the modifier's type. Each step sees the values the previous
 * step left.
 */
#include "engine/modifier_chain.h"

#include <algorithm>

#include "engine/curves.h"
#include "engine/lua_script.h"
#include "engine/scales.h"
#include "model/route.h"

namespace {

bool ChannelMatches(const Modifier& modifier, uint8_t channel)
{
    // Channel 255 passes every modifier; channels 16 and up never match. Example: mask 0b100
    // matches only channel 2.
    return channel == 255 || (channel < 16 && (modifier.channelMask >> channel) & 1u);
}

} // namespace

void ApplyModifierStep(const Modifier& modifier, bool isNoteOn, double& velocity, uint8_t& note, uint8_t& channel,
                       uint64_t inputOrdinal, uint8_t* controllerNumber, double* controllerValue, double* pressure,
                       uint16_t globalScaleMask, uint8_t globalScaleRoot, const LuaCallSite* luaSite)
{
    if (!modifier.active)
        return;
    // Aftertouch and CcCurve write through their value pointer, so without it the step does
    // nothing.
    if (modifier.type == ModifierType::Aftertouch && !pressure)
        return;
    if (modifier.type == ModifierType::CcCurve && !controllerValue)
        return;

    // With note 255, the key mask is not checked, and Transpose and Scale are skipped, so they
    // never change that value.
    if (note != 255) {
        if (!KeyMaskContains(modifier.keyMask, note) || !ChannelMatches(modifier, channel))
            return;
    } else {
        if (!ChannelMatches(modifier, channel))
            return;
        if (modifier.type == ModifierType::Transpose || modifier.type == ModifierType::Scale)
            return;
    }

    switch (modifier.type) {
    case ModifierType::VelocityCurve:
        // A note-off keeps its release velocity.
        if (isNoteOn && velocity > 0)
            velocity = EvaluateCurve(modifier, velocity);
        break;
    case ModifierType::Transpose:
        // The clamp keeps the result a MIDI note: note 120 with a transpose of +12 gives 127, not
        // 132.
        note = static_cast<uint8_t>(std::clamp(int(note) + int(modifier.transpose), 0, 127));
        break;
    case ModifierType::Channel:
        // A file may carry any byte; the packet has four bits for the channel.
        channel = std::min<uint8_t>(modifier.channelOut, 15);
        break;
    case ModifierType::Scale: {
        const bool global = modifier.scaleUsesGlobal;
        // With scaleUsesGlobal, the engine-wide mask and root passed in are used; otherwise both
        // come from the modifier itself.
        const uint16_t mask = global ? globalScaleMask : BuildScaleMask(modifier.scaleRoot, modifier.scaleType);
        const uint8_t root = global ? globalScaleRoot : modifier.scaleRoot;
        const int snapped = SnapNoteToScale(note, mask, root, static_cast<uint8_t>(modifier.scaleSnappingMode));
        // A result of -1 from SnapNoteToScale leaves the note as it was.
        if (snapped != -1)
            note = static_cast<uint8_t>(snapped);
        break;
    }
    case ModifierType::Lua:
        ApplyLuaModifier(luaSite, modifier.uniqueId, modifier.luaScript, inputOrdinal, isNoteOn, controllerNumber,
                         controllerValue, velocity, note, channel, pressure);
        break;
    case ModifierType::Aftertouch:
        *pressure = EvaluateCurve(modifier, *pressure);
        break;
    case ModifierType::CcCurve:
        *controllerValue = EvaluateCurve(modifier, *controllerValue);
        break;
    }
}

void ApplyModifierChain(const std::vector<Modifier>& modifiers, bool isNoteOn, double& velocity, uint8_t& note,
                        uint8_t& channel, uint64_t inputOrdinal, uint8_t* controllerNumber, double* controllerValue,
                        double* pressure, uint16_t globalScaleMask, uint8_t globalScaleRoot,
                        const LuaChainSite* site)
{
    for (size_t i = 0; i < modifiers.size(); ++i) {
        const Modifier& modifier = modifiers[i];
        // The call site carries the list index i alongside the route, port and list, so each Lua
        // modifier of one list is told apart. Without a chain site, the step is called without a
        // Lua site.
        if (site && modifier.type == ModifierType::Lua) {
            const LuaCallSite luaSite{{site->route->uniqueId, site->portKey, site->list, static_cast<uint32_t>(i)},
                                      site->route->name.c_str(), modifier.number, site->budget};
            ApplyModifierStep(modifier, isNoteOn, velocity, note, channel, inputOrdinal, controllerNumber,
                              controllerValue, pressure, globalScaleMask, globalScaleRoot, &luaSite);
        } else {
            ApplyModifierStep(modifier, isNoteOn, velocity, note, channel, inputOrdinal, controllerNumber,
                              controllerValue, pressure, globalScaleMask, globalScaleRoot);
        }
    }
}
