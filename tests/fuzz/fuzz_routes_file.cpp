// libFuzzer target: arbitrary bytes as a routes file, as a single-route
// preset (legacy keys migrated) and as a preset file's metadata. Nothing may crash, hang or trip a sanitizer, and whatever reads
// successfully must write and read back to the same routes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "model/modifier_json.h"
#include "model/preset_library.h"
#include "model/route_json.h"
#include "model/routes_document.h"
#include "model/routes_file.h"

namespace {

void CheckRoundTrip(const std::vector<Route>& routes)
{
    nlohmann::json written = nlohmann::json::array();
    for (const Route& route : routes)
        written.push_back(route);
    std::vector<Route> again;
    RoutesFromJson(nlohmann::json::parse(written.dump()), again);
    if (again.size() != routes.size())
        std::abort();
    for (size_t i = 0; i < routes.size(); ++i)
        if (HashRoute(again[i]) != HashRoute(routes[i]))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);

    RoutesFileContent content;
    std::string error;
    if (ReadRoutesFileText(text, false, false, content, error)) {
        if (!content.internalClockBpm || *content.internalClockBpm < 20 || *content.internalClockBpm > 300)
            std::abort();
        if (content.globalScaleMask && *content.globalScaleMask > 0x0FFF)
            std::abort();
        for (const Route& route : content.routes)
            for (const Processor& processor : route.processors)
                if (processor.settings.stepCount > 128)
                    std::abort();
        CheckRoundTrip(content.routes);
    }
    RoutesFileContent locked;
    (void)ReadRoutesFileText(text, true, true, locked, error);

    // The single-route preset reader's steps, without the file.
    try {
        nlohmann::json preset = nlohmann::json::parse(text);
        RenameJsonKeyRecursive(preset, "divisiScheme", "voiceSplitting");
        MigrateLegacyCurvePoints(preset);
        if (preset.is_object() && preset.contains("route")) {
            Route route;
            from_json(preset["route"], route);
            CheckRoundTrip({route});
        }
    } catch (const std::exception&) {
    }

    PresetMetadata metadata = ReadPresetMetadataFromText(text);
    for (float c : metadata.color)
        if (!(c >= 0.0f && c <= 1.0f))
            std::abort();
    (void)NormalizePresetGroupName(metadata.group);
    return 0;
}
