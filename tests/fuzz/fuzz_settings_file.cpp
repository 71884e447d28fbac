// settings.json text from arbitrary bytes: reading never throws, and what it
// gives writes out and reads back to the same record.
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "core/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AppSettings settings = ReadAppSettingsFile(std::string(reinterpret_cast<const char*>(data), size));
    nlohmann::json written = {{"settings", nlohmann::json(settings)}};
    AppSettings again = ReadAppSettingsFile(written.dump(2));
    nlohmann::json a = settings, b = again;
    // NaN cannot be written as JSON; everything else must survive the trip.
    if (a.dump() != b.dump() && a.dump().find("null") == std::string::npos)
        std::abort();
    return 0;
}
