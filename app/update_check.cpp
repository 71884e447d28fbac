// Update check: the HTTPS request (libcurl), the manifest reader, the version
// comparison, the task and its polling, and the "update available" link.
#include "app/update_check.h"

#include <curl/curl.h>

#include <chrono>
#include <future>
#include <limits>
#include <mutex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/log.h"
#include "core/platform/platform.h"


namespace {

// Made before the task's future, so that it outlives a task the future's
// end waits for.
Tarnwick::Platform::HttpsStop UpdateRequestStop;
std::future<std::string> PendingUpdateResult;

} // namespace

UpdateCheckEndpoint& GetUpdateCheckEndpoint()
{
    static UpdateCheckEndpoint endpoint{std::string("https://") + TARNWICK_UPDATE_HOST + kUpdateManifestPath, {}};
    return endpoint;
}

size_t AppendResponseBody(char* data, size_t size, size_t count, void* body)
{
    auto* text = static_cast<std::string*>(body);
    if (size != 0 && count > std::numeric_limits<size_t>::max() / size)
        return 0;
    size_t n = size * count;
    if (n > kUpdateBodyLimit || text->size() + n > kUpdateBodyLimit)
        return 0;
    text->append(data, n);
    return n;
}

namespace Tarnwick::Platform {

bool HttpsGet(const std::string& url, std::string& body, const std::string& caFile, HttpsStop* stop)
{
    body.clear();
    if (url.size() <= 8 || url.compare(0, 8, "https://") != 0)
        return false;

    static std::once_flag once;
    static CURLcode globalInit = CURLE_FAILED_INIT;
    std::call_once(once, [] { globalInit = curl_global_init(CURL_GLOBAL_ALL); });
    if (globalInit != CURLE_OK)
        return false;

    CURL* curl = curl_easy_init();
    if (!curl)
        return false;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 5L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Tarnwick/1.0");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendResponseBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    // A background thread must never be killed by a signal from the resolver.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Verification stays on; only the trusted authorities can be replaced.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());

    // Stopped, the request ends without waiting for a resolver thread that
    // still asks a name server that does not answer: that thread is left to
    // end on its own.
    curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);

    CURLM* multi = curl_multi_init();
    if (!multi || curl_multi_add_handle(multi, curl) != CURLM_OK) {
        if (multi)
            curl_multi_cleanup(multi);
        curl_easy_cleanup(curl);
        return false;
    }
    bool stopped = false;
    if (stop) {
        const std::lock_guard held(stop->lock);
        stopped = stop->stopped;
        stop->running = multi;
    }
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    while (!stopped) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int left = 0;
            for (CURLMsg* message; (message = curl_multi_info_read(multi, &left));)
                if (message->msg == CURLMSG_DONE)
                    result = message->data.result;
            break;
        }
        // Until the socket, libcurl's own timer (its time limits) or a stop.
        if (curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (stop) {
            const std::lock_guard held(stop->lock);
            stopped = stop->stopped;
        }
    }
    if (stop) {
        const std::lock_guard held(stop->lock);
        stop->running = nullptr;
    }
    long status = 0;
    CURLcode info = curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_multi_remove_handle(multi, curl);
    curl_easy_cleanup(curl);
    curl_multi_cleanup(multi);
    if (stopped || result != CURLE_OK || info != CURLE_OK || status != 200) {
        body.clear();
        return false;
    }
    return true;
}

void StopHttps(HttpsStop& stop)
{
    const std::lock_guard held(stop.lock);
    stop.stopped = true;
    // Safe from any thread; the request's wait returns at once.
    if (stop.running)
        curl_multi_wakeup(static_cast<CURLM*>(stop.running));
}

} // namespace Tarnwick::Platform

bool IsSafeVersionText(std::string_view text)
{
    if (text.empty() || text.size() > 64)
        return false;
    for (char c : text) {
        bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '+' ||
                  c == '-';
        if (!ok)
            return false;
    }
    return true;
}

std::string ParseUpdateManifest(const std::string& body)
{
    try {
        nlohmann::json root = nlohmann::json::parse(body);
        if (!root.is_object())
            return {};
        auto it = root.find("latest_version");
        if (it == root.end() || !it->is_string())
            return {};
        std::string version = it->get<std::string>();
        if (!IsSafeVersionText(version))
            return {};
        return version;
    } catch (...) {
        return {};
    }
}

namespace {

// The dotted digits before any pre-release or build suffix; false when it is
// not of that form (empty components, letters, numbers too long to compare).
bool SplitVersionCore(std::string_view text, std::vector<uint64_t>& parts)
{
    size_t end = text.find_first_of("-+");
    std::string_view core = text.substr(0, end);
    parts.clear();
    if (core.empty())
        return false;
    uint64_t value = 0;
    size_t digits = 0;
    for (size_t i = 0; i <= core.size(); ++i) {
        if (i == core.size() || core[i] == '.') {
            if (digits == 0)
                return false;
            parts.push_back(value);
            value = 0;
            digits = 0;
            continue;
        }
        char c = core[i];
        if (c < '0' || c > '9' || ++digits > 18)
            return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

} // namespace

int CompareVersions(std::string_view a, std::string_view b, bool* ok)
{
    std::vector<uint64_t> pa;
    std::vector<uint64_t> pb;
    bool valid = SplitVersionCore(a, pa) && SplitVersionCore(b, pb);
    if (ok)
        *ok = valid;
    if (!valid)
        return 0;
    size_t n = std::max(pa.size(), pb.size());
    for (size_t i = 0; i < n; ++i) {
        uint64_t x = i < pa.size() ? pa[i] : 0;
        uint64_t y = i < pb.size() ? pb[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

void StartUpdateCheck()
{
    UpdateLatestVersion.clear();
    UpdateCheckState = UpdateCheckChecking;
    // The task gets its own copy: the UI thread may change the endpoint later.
    UpdateCheckEndpoint endpoint = GetUpdateCheckEndpoint();
    {
        const std::lock_guard held(UpdateRequestStop.lock);
        UpdateRequestStop.stopped = false;
    }
    PendingUpdateResult = std::async(std::launch::async, [endpoint]() -> std::string {
        try {
            Tarnwick::Platform::SetCurrentThreadName("Tarnwick Update");
            std::string body;
            if (!Tarnwick::Platform::HttpsGet(endpoint.manifestUrl, body, endpoint.caFile, &UpdateRequestStop))
                return {};
            return ParseUpdateManifest(body);
        } catch (...) {
            return {};
        }
    });
    LogMessage(INFO, "Checking for updates...");
}

void PollUpdateCheck()
{
    if (UpdateCheckState != UpdateCheckChecking || !PendingUpdateResult.valid())
        return;
    if (PendingUpdateResult.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    std::string version = PendingUpdateResult.get();
    if (version.empty()) {
        UpdateCheckState = UpdateCheckFailed;
        return;
    }
    bool comparable = false;
    int order = CompareVersions(version, kBuildVersion, &comparable);
    if (version == kBuildVersion || (comparable && order <= 0)) {
        UpdateCheckState = UpdateCheckUpToDate;
        LogMessage(INFO, "You're up to date.");
        return;
    }
    if (!comparable) {
        // A version we cannot order is not announced as an update.
        UpdateCheckState = UpdateCheckFailed;
        return;
    }
    UpdateLatestVersion = version;
    UpdateCheckState = UpdateCheckUpdateAvailable;
    LogMessage(INFO, fmt::format("Update available: {}", version));
}

void WaitForUpdateCheck()
{
    if (PendingUpdateResult.valid())
        PendingUpdateResult.wait();
}

void EndUpdateCheck()
{
    if (!PendingUpdateResult.valid())
        return;
    Tarnwick::Platform::StopHttps(UpdateRequestStop);
    PendingUpdateResult.wait();
}
