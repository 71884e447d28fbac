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
        double d = std::trunc(value.get<double>());
        if (std::isnan(d))
            return std::nullopt;
        if (d >= 2147483647.0)
            return std::numeric_limits<int32_t>::max();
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
    return {innerX - borders.left, innerY - borders.top, width, height};
}

WindowState KeepWindowOnDisplays(WindowState state, const std::vector<DisplayRect>& displays)
{
    if (displays.empty())
        return state;
    // 64-bit sums: a saved position may be anywhere in the 32-bit range.
    auto overlaps = [&](const DisplayRect& d) {
        return int64_t{state.x} < int64_t{d.x} + d.width && int64_t{d.x} < int64_t{state.x} + state.width &&
               int64_t{state.y} < int64_t{d.y} + d.height && int64_t{d.y} < int64_t{state.y} + state.height;
    };
    if (std::any_of(displays.begin(), displays.end(), overlaps))
        return state;
    const DisplayRect& primary = displays.front();
    state.x = primary.x + std::max(0, (primary.width - state.width) / 2);
    state.y = primary.y + std::max(0, (primary.height - state.height) / 2);
    return state;
}

std::optional<WindowState> LoadWindowStateFile()
{
    std::filesystem::path path = WindowStateFilePath();
    DataFile file = ReadDataFile(path, FileLimits::Window);
    if (file.status == DataFileStatus::Missing)
        return std::nullopt;
    std::optional<WindowState> state;
    if (file.status == DataFileStatus::Read)
        state = ParseWindowStateText(file.bytes, file.problem);
    if (!state) {
        NoteUnreadableFile(path);
        LogWarning(fmt::format("Could not read the window position file {}: {}. The window opens at its default "
                               "size; the file will be kept as {}.bak.",
                               path.string(), file.problem, path.filename().string()));
        return std::nullopt;
    }
    if (!IsPlausibleWindowState(*state))
        return std::nullopt;
    return state;
}

bool SaveWindowStateFile(const WindowState& state)
{
    std::filesystem::path path = WindowStateFilePath();
    if (path.empty())
        return false;
    return SaveStateFile(path, WindowStateToJsonText(state), "the window position");
}
