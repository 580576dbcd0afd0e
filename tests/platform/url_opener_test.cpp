#include "platform/system/url_opener.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "support/test_support.hpp"

using namespace platform;

namespace {

// A stand-in xdg-open first on the PATH that records how many arguments it got and each one on
// its own line, then exits with the status in its folder's "status" file.
struct RecordingOpener {
    yftest::TempDir dir;
    yftest::ScopedEnv path{"PATH", (dir.path().string() + ":/usr/bin:/bin").c_str()};
    RecordingOpener() {
        yftest::writeFile(dir / "xdg-open",
                          "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> '" + (dir / "record").string() +
                              "'\nexit $(cat '" + (dir / "status").string() + "')\n");
        ::chmod((dir / "xdg-open").c_str(), 0755);
        yftest::writeFile(dir / "status", "0");
    }
    std::string record() const {
        return std::filesystem::exists(dir / "record") ? yftest::readFile(dir / "record") : std::string();
    }
};

}  // namespace

TEST(URLOpener, HandsWebAddressesToTheOpenerAsOneArgument) {
    RecordingOpener opener;
    const std::string address = "https://downloads.example.test/get?a=1&b=$(touch%20x);c=`id`#'quoted'";
    EXPECT_TRUE(openURL(URL{address}));
    EXPECT_EQ(opener.record(), "1\n" + address + "\n");

    yftest::writeFile(opener.dir / "status", "3");  // the opener found nothing to open it with
    EXPECT_FALSE(openURL(URL{"http://example.test/"}));
}

TEST(URLOpener, OpensNothingButWebAddresses) {
    RecordingOpener opener;
    for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.test/x", "example.test",
                                "http:/example.test", "-http://example.test", "http://", ""})
        EXPECT_FALSE(openURL(URL{address})) << address;
    EXPECT_EQ(opener.record(), "");
}

// The opener starts with its standard descriptors alone: one we left open without close-on-exec
// (a file of the user's, a socket) is not handed to a program of the desktop's.
TEST(URLOpener, GetsNoDescriptorOfOursButItsStandardOnes) {
    RecordingOpener opener;
    yftest::writeFile(opener.dir / "xdg-open",
                      "#!/bin/sh\nls /proc/self/fd > '" + (opener.dir / "record").string() + "'\n");
    const int stray = ::open(opener.dir.path().c_str(), O_RDONLY | O_DIRECTORY);  // no O_CLOEXEC
    ASSERT_GE(stray, 0);
    const int at = ::fcntl(stray, F_DUPFD, 40);
    ::close(stray);
    EXPECT_TRUE(openURL(URL{"https://example.test/"}));
    ::close(at);
    // ls's own descriptor of /proc/self/fd shows beside the standard ones.
    EXPECT_EQ(opener.record().find("40\n"), std::string::npos) << opener.record();
    EXPECT_EQ(opener.record().substr(0, 6), "0\n1\n2\n") << opener.record();
}
