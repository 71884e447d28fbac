#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "core/app_info.h"
#include "core/update_status.h"

// The update check: one HTTPS request on a short-lived task, polled by the UI
// thread on drawn frames. The result is logged and kept for the status bar and
// the settings window. Nothing the server sends is ever opened or executed: an
// available update only links to the build's own home page.

inline constexpr const char* kBuildVersion = kAppVersion;
inline constexpr const char* kUpdateManifestPath = "/tarnwick/version_linux.json";
inline constexpr size_t kUpdateBodyLimit = 65536;

// Where the check goes. Defaults: "https://" + the build's update host + the
// manifest path, and libcurl's own certificate store. Tests point both at a
// local server and its certificate authority; verification always stays on.
struct UpdateCheckEndpoint {
    std::string manifestUrl;
    std::string caFile; // empty = the system's certificate store
};
UpdateCheckEndpoint& GetUpdateCheckEndpoint();

void StartUpdateCheck();
void PollUpdateCheck();
// Blocks until a running check has finished (tests). The result stays
// pending for PollUpdateCheck.
void WaitForUpdateCheck();
// At the quit: a check still under way is of no use any more, and a server
// that does not answer would hold the process's exit for up to 10 s. Its
// request is ended at once and its task waited for, so nothing of it is left
// for the exit to wait on. The check then counts as failed.
void EndUpdateCheck();

// libcurl's write callback: appends to the std::string behind `body` while the
// total stays within kUpdateBodyLimit; returning less aborts the transfer.
size_t AppendResponseBody(char* data, size_t size, size_t count, void* body);

// The announced version from a manifest body, or empty when the body is not a
// JSON object with a "latest_version" string of a safe form.
std::string ParseUpdateManifest(const std::string& body);
// Digits, ASCII letters, '.', '+' and '-', 1 to 64 characters.
bool IsSafeVersionText(std::string_view text);
// Compares the dotted numeric cores (before any '-' or '+'); missing
// components count as 0. Returns -1, 0 or 1; false in `ok` when either core is
// not dotted digits.
int CompareVersions(std::string_view a, std::string_view b, bool* ok = nullptr);

namespace Tarnwick::Platform {
// Lets another thread end a running HttpsGet at once (StopHttps), whatever
// it waits on: the name server, the connection, the server's answer.
struct HttpsStop {
    std::mutex lock;
    void* running = nullptr; // the request's libcurl multi handle, while it runs
    bool stopped = false;    // a request started after the stop ends at once too
};
void StopHttps(HttpsStop& stop);

// A blocking HTTPS GET into `body`: https only (redirects too, at most 3),
// 5 s to connect, 10 s in all, certificate and host verified, body capped at
// 64 KiB, status 200 required. `caFile` empty = the system's store. False
// too when `stop` was stopped.
bool HttpsGet(const std::string& url, std::string& body, const std::string& caFile = {}, HttpsStop* stop = nullptr);
} // namespace Tarnwick::Platform
