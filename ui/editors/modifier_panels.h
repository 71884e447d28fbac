#pragma once
// Settings panels of the modifier editor for transpose, channel, scale and
// Lua script modifiers. Each edits its modifier in place. UI thread only.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/lua_script.h"
#include "model/modifier.h"

void DrawTransposePanel(Modifier& modifier);
void DrawChannelPanel(Modifier& modifier);
void DrawScalePanel(Modifier& modifier, bool allowGlobalScale);
void DrawLuaScriptPanel(Modifier& modifier);

// What the script editor shows under the script edited last: its test runs
// half a second after the last edit, once, on the UI thread.
struct LuaTestState {
    uint64_t targetModifierId = 0;
    bool hasTarget = false;
    int64_t editTimeNs = 0;  // steady clock
    bool pending = false;
    bool hasResult = false;
    bool resultOk = false;
    LuaTestResult result;
    std::string message;
    int runCount = 0;        // test runs so far (how often the debounce let one through)
};
LuaTestState& GetLuaTestState();

// The clock the script editor reads (steady clock nanoseconds); tests put
// their own in place.
std::function<int64_t()>& LuaTestClock();

// The shown transpose: semitones and octaves of a stored value (-128 reads as
// -127, octaves truncated towards zero).
struct TransposeShown {
    int semitones;
    int octaves;
};
TransposeShown ShownTranspose(int8_t stored);
