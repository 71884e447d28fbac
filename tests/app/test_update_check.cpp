// The update check against a local HTTPS server (support/local_https_server.h).
#include <string>

#include <gtest/gtest.h>

#include "app/update_check.h"
#include "core/log.h"
#include "support/local_https_server.h"
#include "support/wait_for.h"

namespace {

namespace fs = std::filesystem;

LocalHttpsServer Server;

class UpdateCheck : public ::testing::Test {
protected:
    // Starts the shared server once for the whole suite and stops it after the last test, so every
    // test in the suite talks to the same server and only adds its own responses to it.
    static void SetUpTestSuite() { Server.Start(); }
    static void TearDownTestSuite() { Server.Stop(); }
    void SetUp() override
    {
        // A server that could not start leaves a non-empty reason, and each test is then skipped
        // with that reason rather than failed.
        if (!Server.skipReason.empty())
            GTEST_SKIP() << "SKIPPED: " << Server.skipReason;
        // Drains what earlier tests queued so that the messages a test compares are only those its
        // own check wrote.
        DrainQueuedLog();
        // The check's results live in globals that outlast a test, so each test starts from idle
        // with no version known.
        UpdateCheckState = UpdateCheckIdle;
        UpdateLatestVersion.clear();
    }
    // Puts back the endpoint captured in saved_, so an endpoint aimed at the local server does not
    // carry over into later tests.
    void TearDown() override { GetUpdateCheckEndpoint() = saved_; }

    // Pops every queued record and returns their messages in the order they were queued.
    static std::vector<std::string> DrainQueuedLog()
    {
        std::vector<std::string> messages;
        while (auto record = LogQueue().TryPop())
            messages.push_back(record->message);
        return messages;
    }

    // Runs one whole check against `name` on the local server.
    std::vector<std::string> Check(const std::string& name)
    {
        // Gives the server's CA file with the URL, so the HTTPS check can verify the test server's
        // certificate.
        GetUpdateCheckEndpoint() = {Server.Url(name), Server.CaFile()};
        // The result is read only after the wait and the poll, and the log is drained last so that
        // it holds every message the check queued.
        StartUpdateCheck();
        WaitForUpdateCheck();
        PollUpdateCheck();
        return DrainQueuedLog();
    }

    // Captured when the fixture is built, before the test body changes the endpoint.
    UpdateCheckEndpoint saved_ = GetUpdateCheckEndpoint();
};

// An empty CA file is the same as calling HttpsGet without one, which uses the system store, as
// the certificate test shows.
TEST(UpdateCheckEndpointDefault, IsHttpsOnTheBuildsUpdateHost)
{
    EXPECT_EQ(GetUpdateCheckEndpoint().manifestUrl,
              std::string("https://") + TARNWICK_UPDATE_HOST + "/tarnwick/version_linux.json");
    EXPECT_TRUE(GetUpdateCheckEndpoint().caFile.empty());
}

TEST_F(UpdateCheck, NewerVersionIsAnnounced)
{
    // The extra "notes" key must not matter; "1.10.0" counts as newer because the parts are
    // compared as numbers (10 > 9), not as text.
    Server.Json("newer.json", R"({"latest_version": "1.10.0", "notes": "ignored"})");
    auto log = Check("newer.json");
    EXPECT_EQ(UpdateCheckState, UpdateCheckUpdateAvailable);
    EXPECT_EQ(UpdateLatestVersion, "1.10.0");
    EXPECT_EQ(log, (std::vector<std::string>{"Checking for updates...", "Update available: 1.10.0"}));
}

TEST_F(UpdateCheck, SameOrOlderVersionIsUpToDate)
{
    // The versions compare as equal or older: a suffix after '-' is ignored, and "0.9" is lower in
    // its first part; an up-to-date answer leaves no latest version set.
    for (const char* version : {"1.9.0-za410v6", "1.9.0", "1.8.0", "0.9"}) {
        SCOPED_TRACE(version);
        Server.Json("same.json", std::string(R"({"latest_version": ")") + version + "\"}");
        auto log = Check("same.json");
        EXPECT_EQ(UpdateCheckState, UpdateCheckUpToDate);
        EXPECT_TRUE(UpdateLatestVersion.empty());
        EXPECT_EQ(log, (std::vector<std::string>{"Checking for updates...", "You're up to date."}));
    }
}

// Each bad answer ends in the failed state with only the opening message: a non-string, a missing
// key, an array, cut-off JSON, text with spaces, '<' or braces, a version with no numeric order,
// and 404 or 500 answers even with a valid body.
TEST_F(UpdateCheck, BadAnswersFailSilently)
{
    struct Case {
        const char* name;
        std::string headers;
        std::string body;
    };
    const Case cases[] = {
        {"number", "HTTP/1.0 200 OK", R"({"latest_version": 2})"},
        {"other_key", "HTTP/1.0 200 OK", R"({"version": "2.0.0"})"},
        {"not_object", "HTTP/1.0 200 OK", R"(["2.0.0"])"},
        {"malformed", "HTTP/1.0 200 OK", R"({"latest_version": )"},
        {"unsafe_text", "HTTP/1.0 200 OK", R"({"latest_version": "2.0.0 <a href=x>"})"},
        {"format_field", "HTTP/1.0 200 OK", R"({"latest_version": "2.0{}"})"},
        {"unorderable", "HTTP/1.0 200 OK", R"({"latest_version": "next"})"},
        {"not_found", "HTTP/1.0 404 Not Found", R"({"latest_version": "2.0.0"})"},
        {"server_error", "HTTP/1.0 500 Oops", R"({"latest_version": "2.0.0"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server.Response(c.name, c.headers, c.body);
        auto log = Check(c.name);
        EXPECT_EQ(UpdateCheckState, UpdateCheckFailed);
        EXPECT_TRUE(UpdateLatestVersion.empty());
        EXPECT_EQ(log, std::vector<std::string>{"Checking for updates..."});
    }
}

TEST_F(UpdateCheck, BodyLimitIs64KiB)
{
    std::string manifest = R"({"latest_version": "2.0.0"})";
    // Pads the manifest with JSON whitespace up to the exact limit, e.g. a 27-byte manifest gets
    // 65509 spaces for 65536 bytes; the copy one byte longer must fail the whole check.
    std::string exact = manifest + std::string(kUpdateBodyLimit - manifest.size(), ' ');
    Server.Json("exact.json", exact);
    Check("exact.json");
    EXPECT_EQ(UpdateCheckState, UpdateCheckUpdateAvailable);

    Server.Json("over.json", exact + " ");
    Check("over.json");
    EXPECT_EQ(UpdateCheckState, UpdateCheckFailed);
}

TEST_F(UpdateCheck, FollowsAtMostThreeHttpsRedirects)
{
    // The chain runs r4 → r3 → r2 → r1 → final.json, so r3 takes three redirects and succeeds,
    // while r4 needs four and fails.
    Server.Json("final.json", R"({"latest_version": "3.0.0"})");
    Server.Redirect("r1", Server.Url("final.json"));
    Server.Redirect("r2", Server.Url("r1"));
    Server.Redirect("r3", Server.Url("r2"));
    Server.Redirect("r4", Server.Url("r3"));
    Check("r3");
    EXPECT_EQ(UpdateCheckState, UpdateCheckUpdateAvailable);
    Check("r4");
    EXPECT_EQ(UpdateCheckState, UpdateCheckFailed);
}

TEST_F(UpdateCheck, RefusesARedirectToPlainHttp)
{
    // Redirects to plain HTTP on the same port, where the listener speaks HTTPS.
    Server.Response("to_http", "HTTP/1.0 301 Moved Permanently\r\nLocation: http://127.0.0.1:" +
                                   std::to_string(Server.port) + "/final.json",
                    "");
    std::string body;
    // Calls the transport directly, so the refusal is seen apart from the check's own handling;
    // the body stays empty.
    EXPECT_FALSE(Tarnwick::Platform::HttpsGet(Server.Url("to_http"), body, Server.CaFile()));
    EXPECT_TRUE(body.empty());
}

TEST_F(UpdateCheck, CertificateIsVerified)
{
    Server.Json("ok.json", R"({"latest_version": "2.0.0"})");
    std::string body;
    // With the test authority's CA file the same URL succeeds, which shows the failures below come
    // from verification alone.
    EXPECT_TRUE(Tarnwick::Platform::HttpsGet(Server.Url("ok.json"), body, Server.CaFile()));
    EXPECT_EQ(body, R"({"latest_version": "2.0.0"})");
    // The system store does not know the test authority.
    EXPECT_FALSE(Tarnwick::Platform::HttpsGet(Server.Url("ok.json"), body));
    // The body held the earlier answer, so the failed call must have cleared it.
    EXPECT_TRUE(body.empty());
    // The certificate names 127.0.0.1, not localhost.
    std::string byName = "https://localhost:" + std::to_string(Server.port) + "/ok.json";
    EXPECT_FALSE(Tarnwick::Platform::HttpsGet(byName, body, Server.CaFile()));
}

// A server that takes the request and never answers would hold the quit for
// the request's 10 s: the quit ends the check at once, as failed, and says
// nothing of it. A check started after that runs as ever.
TEST_F(UpdateCheck, TheQuitEndsACheckWhoseServerNeverAnswers)
{
    LocalHttpsServer silent;
    silent.Start(fs::temp_directory_path(), false);
    // Stops the silent server before skipping, so nothing it started is left running.
    if (!silent.skipReason.empty()) {
        silent.Stop();
        GTEST_SKIP() << "SKIPPED: " << silent.skipReason;
    }
    // Uses the same path as the default manifest URL, so the request the server logs can be found
    // by that path.
    GetUpdateCheckEndpoint() = {silent.Url("tarnwick/version_linux.json"), silent.CaFile()};
    StartUpdateCheck();
    // Waits until the request has reached the server, so the check is known to be waiting for an
    // answer, not still connecting; the server's log is printed if it never arrives.
    EXPECT_TRUE(WaitFor([&] { return silent.Log().find("GET /tarnwick/version_linux.json") != std::string::npos; }))
        << silent.Log();
    // Ending the check and then polling gives the failed state at once, and no message beyond the
    // opening one.
    EndUpdateCheck();
    PollUpdateCheck();
    EXPECT_EQ(UpdateCheckState, UpdateCheckFailed);
    EXPECT_EQ(DrainQueuedLog(), std::vector<std::string>{"Checking for updates..."});
    silent.Stop();

    Server.Json("after.json", R"({"latest_version": "2.0.0"})");
    // A later check against the shared server runs in full, so ending the earlier check left
    // nothing behind.
    EXPECT_EQ(Check("after.json"), (std::vector<std::string>{"Checking for updates...", "Update available: 2.0.0"}));
    // Nothing to end: no check runs.
    EndUpdateCheck();
    // With no check running, ending one keeps the last result.
    EXPECT_EQ(UpdateCheckState, UpdateCheckUpdateAvailable);
}

TEST(HttpsGet, RefusesAnythingButHttpsWithoutNetwork)
{
    std::string body = "old";
    // Wrong scheme, empty host, empty URL and an upper-case scheme are each refused before any
    // connection; the body starts as "old", so the first refusal shows it is cleared.
    for (const char* url : {"http://127.0.0.1:1/x", "https://", "ftp://example.org/", "", "HTTPS://x/y"}) {
        EXPECT_FALSE(Tarnwick::Platform::HttpsGet(url, body)) << url;
        EXPECT_TRUE(body.empty());
    }
}

TEST(AppendResponseBody, AcceptsUpTo64KiBAndRefusesOverflow)
{
    std::string body;
    std::string chunk(1024, 'x');
    // 64 chunks of 1024 bytes fill the body to exactly the 65536-byte limit; one more byte is then
    // refused with 0.
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(AppendResponseBody(chunk.data(), 1, chunk.size(), &body), chunk.size());
    EXPECT_EQ(body.size(), kUpdateBodyLimit);
    EXPECT_EQ(AppendResponseBody(chunk.data(), 1, 1, &body), 0u);
    std::string empty;
    // SIZE_MAX / 2 times 3 does not fit in size_t, and such a product is refused with 0, with
    // nothing appended.
    EXPECT_EQ(AppendResponseBody(chunk.data(), SIZE_MAX / 2, 3, &empty), 0u);
    EXPECT_TRUE(empty.empty());
}

TEST(VersionText, SafeForm)
{
    // Accepted are digits, dots, letters and '-' or '+' parts, up to 64 characters; refused are
    // the empty string, whitespace, '/', braces, '%', bytes outside ASCII and a backslash.
    EXPECT_TRUE(IsSafeVersionText("1.9.0-za410v6"));
    EXPECT_TRUE(IsSafeVersionText("2.0.0+build.7"));
    EXPECT_TRUE(IsSafeVersionText(std::string(64, '1')));
    EXPECT_FALSE(IsSafeVersionText(std::string(65, '1')));
    for (const char* bad : {"", "1.0 ", "1.0\n", "1/0", "{}", "%s", "1.0\xC3\xA9", "..\\x"})
        EXPECT_FALSE(IsSafeVersionText(bad)) << bad;
}

TEST(VersionText, DottedNumericComparison)
{
    struct Case {
        const char* a;
        const char* b;
        int order;
        bool ok;
    };
    // Missing parts count as zero ("1.9" equals "1.9.0"), and '-' or '+' suffixes are ignored; a
    // leading 'v', an empty part, a sign or a non-numeric part gives ok false and order 0.
    const Case cases[] = {
        {"1.10.0", "1.9.0-za410v6", 1, true}, {"1.9.0", "1.9.0-za410v6", 0, true}, {"1.9", "1.9.0", 0, true},
        {"1.9.1", "1.9.0", 1, true},          {"1.8.99", "1.9.0", -1, true},       {"2", "1.99.99", 1, true},
        {"1.9.0+7", "1.9.0", 0, true},        {"v2.0", "1.9.0", 0, false},         {"1..2", "1.9.0", 0, false},
        {"-1", "1.9.0", 0, false},            {"1.9.0", "1.x", 0, false},
    };
    for (const Case& c : cases) {
        // ok starts as the opposite of the expected value, so the test proves CompareVersions
        // writes it in every case.
        bool ok = !c.ok;
        EXPECT_EQ(CompareVersions(c.a, c.b, &ok), c.order) << c.a << " vs " << c.b;
        EXPECT_EQ(ok, c.ok) << c.a << " vs " << c.b;
    }
}

} // namespace
