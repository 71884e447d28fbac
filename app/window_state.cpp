/*
 * Loads, saves and places the main window's saved geometry. Loading runs from the path through
 * ReadDataFile, a JSON parse of four integer members and a size check; saving serialises the same
 * four members and passes them to the shared state-file saver. At start the caller places the
 * window with FitWindowToWorkAreas, which picks the work area the outer frame overlaps most, or
 * centres on the first one, and then fits each axis so the frame and its decorations lie inside.
 * All geometry sums run in 64 bits because a saved value may be anywhere in the 32-bit range.
 */
#include "app/window_state.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/data_file.h"
#include "core/file_io.h"
#include "core/log.h"
#include "core/platform/platform.h"
#include "core/state_file_save.h"

namespace {

// A JSON number or boolean as a 32-bit integer: fractions truncated toward
// zero, values beyond the range saturated (a bare cast would be undefined).
std::optional<int32_t> ReadGeometryValue(const nlohmann::json& value)
{
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_number_integer()) {
        // Unsigned values above the int64_t range cannot go through get<int64_t>, so they are read
        // as uint64_t and saturated here.
        if (value.is_number_unsigned()) {
            uint64_t u = value.get<uint64_t>();
            return u > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                                    : static_cast<int32_t>(u);
        }
        int64_t i = value.get<int64_t>();
        if (i > std::numeric_limits<int32_t>::max())
            return std::numeric_limits<int32_t>::max();
        if (i < std::numeric_limits<int32_t>::min())
            return std::numeric_limits<int32_t>::min();
        return static_cast<int32_t>(i);
    }
    if (value.is_number_float()) {
        // Truncating before the range checks means 2147483647.9 becomes 2147483647.0 and saturates
        // to the maximum, while -0.7 becomes 0; infinities fall into the two saturation branches.
        double d = std::trunc(value.get<double>());
        if (std::isnan(d))
            return std::nullopt;
        if (d >= 2147483647.0)
            return std::numeric_limits<int32_t>::max();
        // -2147483648.0 is exactly representable, so the minimum itself is returned by this
        // branch.
        if (d <= -2147483648.0)
            return std::numeric_limits<int32_t>::min();
        return static_cast<int32_t>(d);
    }
    return std::nullopt;
}

} // namespace

std::filesystem::path WindowStateFilePath()
{
    std::filesystem::path dir = GetAppDataDirectory();
    if (dir.empty())
        return {};
    return dir / "window.json";
}

std::optional<WindowState> ParseWindowState(const std::string& text)
{
    std::string problem;
    return ParseWindowStateText(text, problem);
}

std::optional<WindowState> ParseWindowStateText(std::string_view text, std::string& problem)
{
    nlohmann::json root = ParseDataFileJson(text, FileLimits::Window, problem);
    // A discarded value means the text did not parse as JSON within the window file's limits.
    if (root.is_discarded())
        return std::nullopt;
    if (!root.is_object()) {
        problem = "it does not hold a JSON object";
        return std::nullopt;
    }
    WindowState state;
    struct Field {
        const char* key;
        int32_t* target;
    };
    // The fields are read in this order, and the first bad one is named in `problem`; extra
    // members are ignored.
    for (Field field : {Field{"x", &state.x}, Field{"y", &state.y}, Field{"width", &state.width},
                        Field{"height", &state.height}}) {
        auto it = root.find(field.key);
        std::optional<int32_t> value = it == root.end() ? std::nullopt : ReadGeometryValue(*it);
        if (!value) {
            problem = std::string("\"") + field.key + "\" is missing or not a number";
            return std::nullopt;
        }
        *field.target = *value;
    }
    return state;
}

bool IsPlausibleWindowState(const WindowState& state)
{
    // The position is not checked here, because FitWindowToWorkAreas moves any off-screen frame
    // back in.
    return state.width >= 400 && state.width <= 10000 && state.height >= 300 && state.height <= 10000;
}

std::string WindowStateToJsonText(const WindowState& state)
{
    nlohmann::json root = nlohmann::json::object();
    root["x"] = state.x;
    root["y"] = state.y;
    root["width"] = state.width;
    root["height"] = state.height;
    return root.dump(2);
}

WindowState WindowStateFromInner(int32_t innerX, int32_t innerY, int32_t width, int32_t height,
                                 const WindowBorders& borders)
{
    // Inner (100, 130) with left 5 and top 24 gives a saved frame origin of (95, 106).
    return {innerX - borders.left, innerY - borders.top, width, height};
}

namespace {

// The frame's extent along one axis of `area`: the inner length cut to what
// the area leaves after the decorations, then the start moved inside.
void FitAxis(int32_t& start, int32_t& length, int32_t areaStart, int32_t areaLength, int32_t before, int32_t after)
{
    // An area of 1920 with decorations of 5 and 5 cuts a width of 2000 to 1910, so the frame is
    // 1920. The floor of 1 holds when the decorations alone exceed the area.
    length = std::max<int32_t>(1, std::min<int64_t>(length, int64_t{areaLength} - before - after));
    const int64_t frame = int64_t{length} + before + after;
    // A frame wider than the area pins its start to the area's start instead of making `last` fall
    // below it.
    const int64_t last = std::max<int64_t>(areaStart, areaStart + areaLength - frame);
    start = static_cast<int32_t>(std::clamp<int64_t>(start, areaStart, last));
}

int64_t OverlapArea(const WindowState& state, const WindowBorders& decorations, const DisplayRect& area)
{
    // 64-bit sums: a saved position may be anywhere in the 32-bit range.
    const int64_t right = int64_t{state.x} + decorations.left + state.width + decorations.right;
    const int64_t bottom = int64_t{state.y} + decorations.top + state.height + decorations.bottom;
    // state.x and state.y are already the frame's outer origin, so only the right and bottom edges
    // add the decorations.
    const int64_t w = std::min<int64_t>(right, int64_t{area.x} + area.width) - std::max<int64_t>(state.x, area.x);
    const int64_t h = std::min<int64_t>(bottom, int64_t{area.y} + area.height) - std::max<int64_t>(state.y, area.y);
    return w > 0 && h > 0 ? w * h : 0;
}

WindowState CentredOn(WindowState state, const DisplayRect& area, const WindowBorders& decorations)
{
    const int64_t frameWidth = int64_t{state.width} + decorations.left + decorations.right;
    const int64_t frameHeight = int64_t{state.height} + decorations.top + decorations.bottom;
    // An area of 1920 and a frame of 810 give x = area.x + 555. A frame larger than the area
    // starts at the area's edge.
    state.x = static_cast<int32_t>(area.x + std::max<int64_t>(0, (area.width - frameWidth) / 2));
    state.y = static_cast<int32_t>(area.y + std::max<int64_t>(0, (area.height - frameHeight) / 2));
    return state;
}

} // namespace

WindowState FitWindowToWorkAreas(WindowState state, const std::vector<DisplayRect>& workAreas,
                                 const WindowBorders& decorations)
{
    if (workAreas.empty())
        return state;
    const DisplayRect* home = nullptr;
    // Only a positive overlap can be chosen, and the strict comparison keeps the earlier area on a
    // tie, so the primary wins ties.
    int64_t most = 0;
    for (const DisplayRect& area : workAreas)
        if (const int64_t overlap = OverlapArea(state, decorations, area); overlap > most) {
            most = overlap;
            home = &area;
        }
    if (!home) {
        home = &workAreas.front();
        // The state is centred before fitting, so FitAxis only has to cut a size that is too
        // large.
        state = CentredOn(state, *home, decorations);
    }
    FitAxis(state.x, state.width, home->x, home->width, decorations.left, decorations.right);
    FitAxis(state.y, state.height, home->y, home->height, decorations.top, decorations.bottom);
    return state;
}

WindowState FirstStartWindowState(int32_t width, int32_t height, const std::vector<DisplayRect>& workAreas,
                                  const WindowBorders& decorations)
{
    WindowState state{0, 0, width, height};
    if (workAreas.empty())
        return state;
    // Fitting after centring cuts a requested size larger than the primary's work area and
    // re-centres nothing.
    return FitWindowToWorkAreas(CentredOn(state, workAreas.front(), decorations), workAreas, decorations);
}

std::optional<WindowState> LoadWindowStateFile()
{
    std::filesystem::path path = WindowStateFilePath();
    DataFile file = ReadDataFile(path, FileLimits::Window);
    // A file that does not exist is a normal first start, so no warning is logged and it is not
    // noted.
    if (file.status == DataFileStatus::Missing)
        return std::nullopt;
    std::optional<WindowState> state;
    // For any other status, `state` stays empty and the warning carries ReadDataFile's own problem
    // text.
    if (file.status == DataFileStatus::Read)
        state = ParseWindowStateText(file.bytes, file.problem);
    if (!state) {
        NoteUnreadableFile(path);
        LogWarning(fmt::format("Could not read the window position file {}: {}. The window opens at its default "
                               "size; the file will be kept as {}.bak.",
                               path.string(), file.problem, path.filename().string()));
        return std::nullopt;
    }
    // An implausible size is dropped silently: the file read fine, so it is neither noted nor
    // warned about.
    if (!IsPlausibleWindowState(*state))
        return std::nullopt;
    return state;
}

bool SaveWindowStateFile(const WindowState& state)
{
    return SaveStateFile(WindowStateFilePath(), WindowStateToJsonText(state), "the window position");
}
