#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/lua_script.h"
#include "model/modifier.h"

struct Route;

// Where the engine runs a list: its Lua modifiers keep their states per place
// and spend the message's script time.
struct LuaChainSite {
    const Route* route = nullptr;
    LuaScriptList list = LuaScriptList::Route;
    uint64_t portKey = 0;
    LuaMessageBudget* budget = nullptr;
};

// Runs one modifier list over the decoded fields of one channel-voice message,
// changing them in place. note/channel 255 = the message has none; the three
// pointers may be null when the message has no such field. Without a site the
// Lua modifiers run as previews do (see ApplyLuaModifier).
void ApplyModifierChain(const std::vector<Modifier>& modifiers, bool isNoteOn, double& velocity, uint8_t& note,
                        uint8_t& channel, uint64_t inputOrdinal, uint8_t* controllerNumber, double* controllerValue,
                        double* pressure, uint16_t globalScaleMask, uint8_t globalScaleRoot,
                        const LuaChainSite* site = nullptr);

// One step of ApplyModifierChain: the modifier's filters, then its action.
// For callers that walk a list themselves.
void ApplyModifierStep(const Modifier& modifier, bool isNoteOn, double& velocity, uint8_t& note, uint8_t& channel,
                       uint64_t inputOrdinal, uint8_t* controllerNumber, double* controllerValue, double* pressure,
                       uint16_t globalScaleMask, uint8_t globalScaleRoot, const LuaCallSite* luaSite = nullptr);
