// Profile tables from arbitrary bytes: only the documented exceptions may
// come out, and a table that loads holds only valid profiles.
#include <cstdlib>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "model/profile_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        for (const VelocityProfile& profile : LoadBundledProfileTable(std::span(data, size))) {
            if (profile.name.empty() || profile.category.empty() || profile.points.size() < 2)
                std::abort();
            for (const CurvePoint& point : profile.points)
                if (point.in > 127 || point.out > 127)
                    std::abort();
        }
    } catch (const std::runtime_error&) {
    } catch (const nlohmann::json::exception&) {
    }
    return 0;
}
