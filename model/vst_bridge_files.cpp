/*
 * Reads and writes the JSON files shared with the plug-in instances. ScanVstInstances lists
 * <bridge>/instances, reads each .json file through ReadJsonFile and keeps those that
 * ParseVstInstanceFile accepts. The number helpers turn JSON numbers into 64-bit values only when
 * they fit. WriteVstInstanceCommand re-reads the instance's own file to check its id and version,
 * then writes through WriteJsonFileAtomically, which creates the folder and passes the text to
 * WriteFileAtomically with a per-thread temporary suffix.
 */
#include "model/vst_bridge_files.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

#include "core/app_info.h"
#include "core/data_file.h"
#include "core/file_io.h"
#include "core/platform/platform.h"

using nlohmann::json;

namespace {

// A string member; absent gives `fallback` when one is allowed.
bool ReadString(const json& file, const char* key, bool required, std::string& out)
{
    // An absent key leaves `out` unchanged and returns true only when the key is not required; a
    // present key that is not a string gives false.
    auto it = file.find(key);
    if (it == file.end())
        return !required;
    if (!it->is_string())
        return false;
    out = it->get<std::string>();
    return true;
}

// Unsigned 64-bit from any JSON number that holds one exactly or, for a
// fraction, by truncation; negative, non-finite or too large is refused.
std::optional<uint64_t> ToUnsigned64(const json& value)
{
    // The library stores parsed non-negative integers as unsigned, so they come through exactly
    // here.
    if (value.is_number_unsigned())
        return value.get<uint64_t>();
    if (value.is_number_integer()) {
        int64_t v = value.get<int64_t>();
        return v < 0 ? std::nullopt : std::optional<uint64_t>(static_cast<uint64_t>(v));
    }
    if (value.is_number_float()) {
        double d = value.get<double>();
        // 18446744073709551616.0 is 2^64, the first value too large. Fractions truncate toward
        // zero, so 3.9 gives 3, and -0.0 passes as 0.
        if (!std::isfinite(d) || d < 0.0 || d >= 18446744073709551616.0)
            return std::nullopt;
        return static_cast<uint64_t>(d);
    }
    return std::nullopt;
}

std::optional<int64_t> ToSigned64(const json& value)
{
    if (value.is_number_unsigned()) {
        uint64_t v = value.get<uint64_t>();
        // An unsigned value above INT64_MAX does not fit and is refused.
        return v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? std::nullopt
                                                                                : std::optional<int64_t>(v);
    }
    if (value.is_number_integer())
        return value.get<int64_t>();
    if (value.is_number_float()) {
        double d = value.get<double>();
        // The range runs from -2^63 inclusive to 2^63 exclusive; -2.7 truncates to -2.
        if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            return std::nullopt;
        return static_cast<int64_t>(d);
    }
    return std::nullopt;
}

// The colour only when it is an integer below 2^32; anything else is absent.
std::optional<uint32_t> ReadTrackColor(const json& file)
{
    auto it = file.find("trackColor");
    // is_number_integer also holds for unsigned numbers, so only absence, floats and other types
    // are turned away here.
    if (it == file.end() || !(it->is_number_integer()))
        return std::nullopt;
    if (it->is_number_unsigned()) {
        uint64_t v = it->get<uint64_t>();
        // 0xFFFFFFFF is kept, while 4294967296 and any negative value give no colour. The file
        // itself is still accepted.
        return v < (uint64_t{1} << 32) ? std::optional<uint32_t>(static_cast<uint32_t>(v)) : std::nullopt;
    }
    int64_t v = it->get<int64_t>();
    return v >= 0 && v < (int64_t{1} << 32) ? std::optional<uint32_t>(static_cast<uint32_t>(v)) : std::nullopt;
}

int64_t WallClockMs()
{
    // System clock, the scale that ParseVstInstanceFile compares heartbeatMs against; unlike
    // UndoClockNowMs, it is not monotonic.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

std::filesystem::path GetVst3DataDirectory()
{
    std::filesystem::path base = Tarnwick::Platform::GetUserDataDirectory();
    // With no user data base, the empty path tells callers that there is no bridge folder.
    if (base.empty())
        return {};
    return base / "Tarnwick" / "vst3";
}

bool IsValidVstInstanceId(std::string_view id)
{
    if (id.empty() || id.size() > kMaxVstInstanceIdLength)
        return false;
    for (char c : id) {
        // Only 0-9, a-f and '-' pass, so an id holds no separator, dot or upper-case letter:
        // "ab-12" passes, while "../x" and "AB" do not.
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        if (!hex && c != '-')
            return false;
    }
    return true;
}

std::optional<json> ReadJsonFile(const std::filesystem::path& path)
{
    JsonDataFile file = ReadJsonDataFile(path, FileLimits::PluginBridge);
    // Every status other than Read gives empty, whatever the reason.
    if (file.status != DataFileStatus::Read)
        return std::nullopt;
    return std::move(file.value);
}

std::optional<VstInstance> ParseVstInstanceFile(const json& file, int64_t nowWallMs)
{
    if (!file.is_object())
        return std::nullopt;
    VstInstance instance;
    // version, hostName and trackName may be absent and then stay empty; instanceId and name are
    // required.
    if (!ReadString(file, "instanceId", true, instance.instanceId) ||
        !ReadString(file, "version", false, instance.version) || !ReadString(file, "name", true, instance.name) ||
        !ReadString(file, "hostName", false, instance.hostName) ||
        !ReadString(file, "trackName", false, instance.trackName))
        return std::nullopt;
    instance.trackColor = ReadTrackColor(file);
    // revision is optional, but when present it must be a number that ToUnsigned64 accepts, or the
    // whole file is refused.
    if (auto it = file.find("revision"); it != file.end()) {
        std::optional<uint64_t> revision = ToUnsigned64(*it);
        if (!revision)
            return std::nullopt;
        instance.revision = *revision;
    }
    auto modifiers = file.find("modifiers");
    auto processors = file.find("processors");
    auto heartbeat = file.find("heartbeatMs");
    if (modifiers == file.end() || processors == file.end() || heartbeat == file.end())
        return std::nullopt;
    std::optional<int64_t> heartbeatMs = ToSigned64(*heartbeat);
    // With nowWallMs = 100000, the test below keeps a heartbeat of 96001 and drops 96000.
    if (!heartbeatMs || !IsValidVstInstanceId(instance.instanceId) || !modifiers->is_array() ||
        !processors->is_array())
        return std::nullopt;
    // A heartbeat up to 3999 ms old is live, one in the future too; compared
    // without a subtraction that could overflow on a hostile value.
    if (*heartbeatMs < nowWallMs - 3999)
        return std::nullopt;
    // The lists are copied as raw JSON; only their being arrays is checked here.
    instance.modifiers = *modifiers;
    instance.processors = *processors;
    return instance;
}

std::vector<VstInstance> ScanVstInstances(int64_t nowWallMs)
{
    std::vector<VstInstance> found;
    std::filesystem::path bridge = GetVst3DataDirectory();
    if (bridge.empty())
        return found;
    std::error_code ec;
    // A missing or unreadable instances folder gives an empty list.
    std::filesystem::directory_iterator it(bridge / "instances", ec);
    if (ec)
        return found;
    // A folder error halfway ends the scan with what was found so far.
    for (std::filesystem::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const std::filesystem::path& path = it->path();
        std::error_code typeError;
        // An error while checking the type counts as not a regular file, so that entry is skipped.
        if (path.extension() != ".json" || !std::filesystem::is_regular_file(path, typeError))
            continue;
        std::optional<json> file = ReadJsonFile(path);
        // Unreadable or unparsable files and rejected instances are skipped silently.
        if (!file)
            continue;
        if (std::optional<VstInstance> instance = ParseVstInstanceFile(*file, nowWallMs))
            found.push_back(std::move(*instance));
    }
    return found;
}

std::vector<VstInstance> ScanVstInstances()
{
    return ScanVstInstances(WallClockMs());
}

bool WriteJsonFileAtomically(const std::filesystem::path& path, const json& value, std::string* why)
{
    std::error_code ec;
    // create_directories succeeds without change when the folder already exists.
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
        if (why)
            *why = ec.message();
        return false;
    }
    std::string text;
    try {
        // With the default error handler, dump throws on invalid UTF-8 in a string, hence the
        // message below.
        text = value.dump();
    } catch (const json::exception&) {
        if (why)
            *why = "a text in it is not valid UTF-8";
        return false;
    }
    // The thread-id hash keeps two threads writing the same path from sharing one temporary name.
    std::string suffix = ".tmp-" + std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    return WriteFileAtomically(path, text, suffix, why);
}

VstCommandOutcome WriteVstInstanceCommand(const std::string& instanceId, uint64_t revision, const json& modifiers,
                                          const json& processors, std::string* why)
{
    if (!IsValidVstInstanceId(instanceId) || !modifiers.is_array() || !processors.is_array())
        return VstCommandOutcome::Refused;
    std::filesystem::path bridge = GetVst3DataDirectory();
    if (bridge.empty())
        return VstCommandOutcome::Refused;
    // The instance file is re-read for every command, so an instance whose file has gone or whose
    // version changed is refused even if a scan listed it before.
    std::optional<json> file = ReadJsonFile(bridge / "instances" / (instanceId + ".json"));
    if (!file || !file->is_object())
        return VstCommandOutcome::Refused;
    auto id = file->find("instanceId");
    auto version = file->find("version");
    if (id == file->end() || version == file->end() || !id->is_string() || !version->is_string())
        return VstCommandOutcome::Refused;
    // The id inside the file must equal the one in its name, and its version must equal
    // kAppVersion.
    if (id->get_ref<const std::string&>() != instanceId || version->get_ref<const std::string&>() != kAppVersion)
        return VstCommandOutcome::Refused;
    json command = json::object();
    // The version written is the one read from the file, which equals kAppVersion after the check.
    command["version"] = *version;
    command["revision"] = revision;
    command["modifiers"] = modifiers;
    command["processors"] = processors;
    // Only here can a command that passed the checks fail, as NotWritten, with `why` filled.
    return WriteJsonFileAtomically(bridge / "commands" / (instanceId + ".json"), command, why)
               ? VstCommandOutcome::Written
               : VstCommandOutcome::NotWritten;
}

bool SendVstInstanceCommand(const std::string& instanceId, uint64_t revision, const json& modifiers,
                            const json& processors)
{
    // Refused and NotWritten both give false, and the reason is dropped.
    return WriteVstInstanceCommand(instanceId, revision, modifiers, processors) == VstCommandOutcome::Written;
}
