/*
 * Checks address parsing and loading against a loopback HTTP server. URLWithString accepts only
 * well-formed text, and dataWithContentsOfURL gives a body only for a whole successful answer
 * within the size cap and time limit. Redirects to file or ftp addresses give nothing, and
 * dictionaryWithContentsOfURL gives only a property list whose root is a dictionary. The
 * URLLoading fixture installs small limits on construction and puts back the previous ones on
 * destruction.
 */
#include "platform/foundation/url_loading.hpp"

#include <gtest/gtest.h>

#include "support/loopback_http_server.hpp"
#include "support/test_support.hpp"

using namespace platform;
using Reply = yftest::LoopbackHttpServer::Reply;

namespace {

// An answer of exactly 4096 bytes is read, and one of 4097 is refused whether or not its length
// was announced.
constexpr std::size_t kCap = 4096;
const char* const kPlist =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>a</key><string>b</string></dict>"
    "</plist>\n";

// Small limits, so that the cap and the time limit are reached quickly; a proxy in the
// environment must not see loopback requests.
class URLLoading : public ::testing::Test {
protected:
    // The earlier limits are kept in old_ so later tests see them unchanged; the kCap field is the
    // size cap that the cases below probe.
    URLLoading() : old_(setURLLoadingLimits({std::chrono::milliseconds(5000), std::chrono::milliseconds(5000), kCap, 2})) {}
    ~URLLoading() override { setURLLoadingLimits(old_); }

    URLLoadingLimits old_;
    yftest::ScopedEnv noProxy_{"no_proxy", "*"};
};

}  // namespace

TEST(URLSyntax, AddressesFromText) {
    const struct {
        const char* text;
        bool valid;
        const char* scheme;
        bool web;
    } cases[] = {
        {"https://example.com/get?a=1&b=2#top", true, "https", true},
        {"HTTP://Example.com", true, "http", true},
        {"http://user@host:8080/x", true, "http", true},
        {"http://[::1]:8080/", true, "http", true},
        {"http://", true, "http", false},
        {"http://:80/", true, "http", false},
        {"http:/path-only", true, "http", false},
        {"https:example.com", true, "https", false},
        {"file:///etc/passwd", true, "file", false},
        {"javascript:alert(1)", true, "javascript", false},
        {"ftp://example.com/a", true, "ftp", false},
        {"example.com/download", true, "", false},
        {"/relative/path", true, "", false},
        {"http://example.com/a%20b", true, "http", true},
        {"http://example.com/a b", false, "", false},
        {"http://example.com/\x1b[31m", false, "", false},
        {"http://example.com/\xc3\xa9", false, "", false},
        {"http://example.com/a%2", false, "", false},
        {"http://example.com/a%zz", false, "", false},
        {"http://example.com/<script>", false, "", false},
        {"http://example.com/a#b#c", false, "", false},
        {"1http://example.com", false, "", false},
        {"ja va:x", false, "", false},
    };
    for (const auto& c : cases) {
        const std::optional<URL> url = URLWithString(c.text);
        ASSERT_EQ(url.has_value(), c.valid) << c.text;
        if (!url) continue;
        EXPECT_EQ(url->text, c.text);
        EXPECT_EQ(schemeOfURL(*url), c.scheme) << c.text;
        EXPECT_EQ(isWebURL(*url), c.web) << c.text;
    }
}

TEST_F(URLLoading, ReadsOnlyWholeSuccessfulAnswersWithinTheLimits) {
    yftest::LoopbackHttpServer server([](const std::string& target) {
        if (target == "/ok") return Reply::ok("hello");
        if (target == "/empty") return Reply::ok("");
        if (target == "/missing") return Reply::with(404, "not here");
        if (target == "/broken") return Reply::with(500, kPlist);
        if (target == "/at-cap") return Reply::unannounced(std::string(kCap, 'x'));
        if (target == "/over-cap") return Reply::ok(std::string(kCap + 1, 'x'));
        if (target == "/over-cap-unannounced") return Reply::unannounced(std::string(kCap + 1, 'x'));
        if (target == "/silent") return Reply::silence();
        if (target == "/to-ok") return Reply::redirect("/ok");
        if (target == "/to-file") return Reply::redirect("file:///etc/hostname");
        if (target == "/to-ftp") return Reply::redirect("ftp://127.0.0.1/x");
        if (target == "/loop") return Reply::redirect("/loop");
        return Reply::with(404);
    });
    // Redirects to file or ftp addresses and a redirect to itself give nothing, and /at-cap sends
    // exactly kCap bytes without announcing its length.
    const struct {
        const char* path;
        std::optional<std::string> bytes;
    } cases[] = {
        {"/ok", "hello"},
        {"/empty", ""},
        {"/missing", std::nullopt},
        {"/broken", std::nullopt},
        {"/at-cap", std::string(kCap, 'x')},
        {"/over-cap", std::nullopt},
        {"/over-cap-unannounced", std::nullopt},
        {"/to-ok", "hello"},
        {"/to-file", std::nullopt},
        {"/to-ftp", std::nullopt},
        {"/loop", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(dataWithContentsOfURL(URL{server.base() + c.path}), c.bytes) << c.path;
    // The second limit is cut to 150 ms, so the request to the silent server gives up quickly
    // instead of waiting the fixture's 5000 ms.
    setURLLoadingLimits({std::chrono::milliseconds(5000), std::chrono::milliseconds(150), kCap, 2});
    EXPECT_FALSE(dataWithContentsOfURL(URL{server.base() + "/silent"}));
    // No redirect led anywhere but back to the server.
    for (const std::string& t : server.targets()) EXPECT_TRUE(t.starts_with("/")) << t;
}

TEST_F(URLLoading, OtherSchemesAndClosedPortsGiveNothing) {
    yftest::TempDir tmp;
    yftest::writeFile(tmp / "answer.plist", kPlist);
    // The server is destroyed at the end of the block, leaving closedPort a port where the test
    // expects no answer.
    int closedPort;
    {
        yftest::LoopbackHttpServer gone([](const std::string&) { return Reply::ok(""); });
        closedPort = gone.port();
    }
    for (const std::string& address : {URL::fileURL((tmp / "answer.plist").string()).text,
                                       std::string("ftp://127.0.0.1/answer.plist"),
                                       "http://127.0.0.1:" + std::to_string(closedPort) + "/"}) {
        EXPECT_FALSE(dataWithContentsOfURL(URL{address})) << address;
        EXPECT_FALSE(dictionaryWithContentsOfURL(URL{address})) << address;
    }
}

TEST_F(URLLoading, DictionaryOnlyFromADictionaryPropertyList) {
    yftest::LoopbackHttpServer server([](const std::string& target) {
        if (target == "/dict") return Reply::ok(kPlist);
        if (target == "/array") return Reply::ok("<plist version=\"1.0\"><array><string>a</string></array></plist>");
        if (target == "/html") return Reply::ok("<html><body>Update!</body></html>");
        // Any other target, /truncated among them, gets a plist cut off inside its dictionary.
        return Reply::ok("<plist version=\"1.0\"><dict><key>a</key>");
    });
    EXPECT_EQ(dictionaryWithContentsOfURL(URL{server.base() + "/dict"}), (Dictionary{{"a", Value("b")}}));
    for (const char* path : {"/array", "/html", "/truncated"})
        EXPECT_FALSE(dictionaryWithContentsOfURL(URL{server.base() + path})) << path;
}
