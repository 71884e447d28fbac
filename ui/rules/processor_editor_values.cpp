/*
 * Turns arpeggiator and humanize settings into the values the processor editor shows, and builds
 * the editor window's key.
 */
#include "ui/rules/processor_editor_values.h"

#include <algorithm>

#include "engine/arpeggiator_steps.h"
#include "model/processor_json.h"

const std::array<const char*, kArpeggiatorRateNameCount>& ArpeggiatorRateNames()
{
    static_assert(kArpeggiatorRateNameCount == kArpeggiatorStepRateCount);
    // Filled once, on first call, from ArpeggiatorStepRates; the static_assert keeps the two
    // counts equal.
    static const std::array<const char*, kArpeggiatorRateNameCount> names = [] {
        std::array<const char*, kArpeggiatorRateNameCount> n{};
        for (size_t i = 0; i < n.size(); ++i)
            n[i] = ArpeggiatorStepRates[i].name;
        return n;
    }();
    return names;
}

int ShownArpeggiatorRateIndex(uint8_t stepRateIndex)
{
    // An index past the table shows as the last name.
    return std::min<int>(stepRateIndex, kArpeggiatorRateNameCount - 1);
}

bool KeepArpeggiatorStepCountInRange(ArpeggiatorSettings& settings)
{
    if (settings.stepCount >= 1 && settings.stepCount <= kMaxArpeggiatorSteps)
        return false;
    // A count of zero becomes 1, and any count above the limit becomes kMaxArpeggiatorSteps.
    settings.stepCount = settings.stepCount == 0 ? 1 : kMaxArpeggiatorSteps;
    settings.ResizeSteps(0);
    return true;
}

ShownRange ShownHumanizeRange(int first, int second, int minimum, int maximum)
{
    const int a = std::clamp(first, minimum, maximum);
    const int b = std::clamp(second, minimum, maximum);
    // Clamped, then ordered: 30 and -10 within 0..20 give {0, 20}.
    return {std::min(a, b), std::max(a, b)};
}

std::string ProcessorEditorWindowKey(uint64_t routeId, uint64_t processorId)
{
    // Processor 3 on route 7 gives "processor_3_7".
    return "processor_" + std::to_string(processorId) + "_" + std::to_string(routeId);
}
