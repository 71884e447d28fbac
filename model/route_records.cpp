#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "model/ids.h"
#include "model/processor.h"
#include "model/record_fields.h"
#include "model/route.h"

const char* const DefaultLuaScript =
    "function onNoteOn(note, velocity, channel, input_index)\n"
    "  return note, velocity, channel\n"
    "end\n"
    "\n"
    "function onCC(cc_number, cc_value, channel, input_index)\n"
    "  return cc_number, cc_value, channel\n"
    "end\n"
    "\n"
    "function onAftertouch(note, pressure, channel, input_index)\n"
    "  return note, pressure, channel\n"
    "end";

void AssignUniqueModifierNumbers(std::vector<Modifier>& modifiers)
{
    // Numbers are only ever added to the taken set, so the smallest free one
    // never falls: one cursor walks up once. With n modifiers it is at most
    // n + 1, so larger numbers only need a duplicate check.
    const uint64_t count = modifiers.size();
    std::vector<bool> low(count + 2, false);
    std::unordered_set<uint32_t> high;
    auto isTaken = [&](uint32_t n) { return n <= count + 1 ? bool(low[n]) : high.count(n) > 0; };
    uint32_t smallestFree = 1;
    for (Modifier& modifier : modifiers) {
        if (modifier.number == 0 || isTaken(modifier.number)) {
            while (low[smallestFree])
                ++smallestFree;
            modifier.number = smallestFree;
        }
        if (modifier.number <= count + 1)
            low[modifier.number] = true;
        else
            high.insert(modifier.number);
    }
}

void RegeneratePortModifierIds(PortModifierMap& map)
{
    for (auto& [port, modifiers] : map)
        for (Modifier& modifier : modifiers)
            modifier.uniqueId = NewId();
}

void ArpeggiatorSettings::ResizeSteps(uint64_t n)
{
    size_t length = std::max<uint64_t>(n, stepCount);
#define TARNWICK_GROW_TO(name, ...) length = std::max(length, name.size());
    TARNWICK_GROW_TO(stepOffsets)
    TARNWICK_ARPEGGIATOR_STEP_LISTS(TARNWICK_GROW_TO)
#undef TARNWICK_GROW_TO
    // A new step sounds at full gate and is otherwise plain.
#define TARNWICK_PAD_TO(name, ...) name.resize(length, std::string_view(#name) == "stepGateLength" ? 100 : 0);
    TARNWICK_PAD_TO(stepOffsets)
    TARNWICK_ARPEGGIATOR_STEP_LISTS(TARNWICK_PAD_TO)
#undef TARNWICK_PAD_TO
}

uint8_t GetOutputVoiceIndex(const Route& route, uint64_t outputPortKey)
{
    if (auto it = route.outputVoiceIndices.find(outputPortKey); it != route.outputVoiceIndices.end() && it->second != 0)
        return it->second;
    for (size_t i = 0; i < route.outputs.size(); ++i)
        if (route.outputs[i] == outputPortKey)
            return static_cast<uint8_t>(i + 1);
    return 0;
}
