/*
 * Tests the path helpers under a controlled environment: tilde expansion, the home directory with
 * HOME unset, library folders chosen from HOME and MACOS_LOCAL_LIBRARY, and attributes and
 * existence checks read through symbolic links. Environment settings are made with
 * yftest::ScopedEnv objects.
 */
#include "platform/foundation/paths.hpp"

#include <cmath>
#include <ctime>
#include <fstream>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/test_support.hpp"

using namespace platform;
namespace fs = std::filesystem;

TEST(Paths, TildeExpansion) {
    // HOME ends in a slash, yet "~" must expand without one while "~/" keeps its own.
    yftest::ScopedEnv home("HOME", "/home/tester/");
    const struct passwd* root = getpwuid(0);
    ASSERT_TRUE(root);
    const std::string rootHome = root->pw_dir;
    const std::string rootName = root->pw_name;
    struct Case {
        std::string in, out;
    };
    // Named-user cases take root's real password entry; if root's home is "/", "~root/x" must give
    // "/x", not "//x". Unknown users, a tilde after the start, relative and empty paths come back
    // unchanged.
    const Case cases[] = {
        {"~", "/home/tester"},
        {"~/", "/home/tester/"},
        {"~/Documents/a.ai", "/home/tester/Documents/a.ai"},
        {"~" + rootName, rootHome},
        {"~" + rootName + "/x", (rootHome == "/" ? "" : rootHome) + "/x"},
        {"~no-such-user-here/x", "~no-such-user-here/x"},
        {"/abs/~/x", "/abs/~/x"},
        {"rel/x", "rel/x"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(stringByExpandingTildeInPath(c.in), c.out) << c.in;
}

TEST(Paths, HomeFallsBackToThePasswordDatabase) {
    // With HOME unset, homeDirectory must agree with the current user's password-database entry.
    yftest::ScopedEnv home("HOME", nullptr);
    const struct passwd* me = getpwuid(getuid());
    ASSERT_TRUE(me);
    EXPECT_EQ(homeDirectory(), fs::path(me->pw_dir).string());
}

TEST(Paths, LibraryFoldersFollowTheEnvironment) {
    // Inside the block the local variable is unset, so the local domain is "/Library". Without
    // expansion the user domain keeps "~", all domains list user before local, and the system
    // domain gives nothing.
    yftest::ScopedEnv home("HOME", "/home/tester");
    {
        yftest::ScopedEnv local("MACOS_LOCAL_LIBRARY", nullptr);
        EXPECT_EQ(userLibraryDirectory(), "/home/tester/Library");
        EXPECT_EQ(localLibraryDirectory(), "/Library");
        EXPECT_EQ(NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, NSUserDomainMask, true),
                  (std::vector<std::string>{"/home/tester/Library"}));
        EXPECT_EQ(NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, NSUserDomainMask, false),
                  (std::vector<std::string>{"~/Library"}));
        EXPECT_EQ(NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, NSAllDomainsMask, true),
                  (std::vector<std::string>{"/home/tester/Library", "/Library"}));
        EXPECT_TRUE(NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, NSSystemDomainMask, true).empty());
    }
    // The variable's trailing slash is dropped from the result.
    yftest::ScopedEnv local("MACOS_LOCAL_LIBRARY", "/opt/lib/");
    EXPECT_EQ(NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, NSLocalDomainMask, true),
              (std::vector<std::string>{"/opt/lib"}));
}

TEST(Paths, AttributesFollowLinks) {
    yftest::TempDir dir;
    yftest::writeFile(dir / "f", "12345");
    fs::create_directory(dir / "d");
    fs::create_symlink(dir / "f", dir / "link");
    fs::create_symlink(dir / "d", dir / "dirlink");
    fs::create_symlink(dir / "gone", dir / "dangling");
    // Five seconds of slack allows for std::time's whole-second truncation.
    const double before = static_cast<double>(std::time(nullptr)) - 5;

    auto f = attributesOfItemAtPath(dir / "link");
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->isDirectory);
    EXPECT_EQ(f->size, 5u);
    EXPECT_GT(f->modificationDate.unixSeconds(), before);
    EXPECT_LE(f->creationDate.secondsSinceReferenceDate, f->modificationDate.secondsSinceReferenceDate + 1);
    EXPECT_GT(f->creationDate.unixSeconds(), before);

    // A set modification time comes back to the nanosecond's double.
    const struct timespec times[2] = {{1000000000, 500000000}, {1000000000, 500000000}};
    // Both access and modification times are set on the file itself, not on a link.
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / "f").c_str(), times, 0), 0);
    EXPECT_DOUBLE_EQ(attributesOfItemAtPath(dir / "f")->modificationDate.unixSeconds(), 1000000000.5);

    bool isDir = false;
    EXPECT_TRUE(fileExistsAtPath(dir / "dirlink", &isDir));
    EXPECT_TRUE(isDir);
    EXPECT_TRUE(fileExistsAtPath(dir / "f", &isDir));
    EXPECT_FALSE(isDir);
    // A dangling link counts as absent for both calls, as do a missing name and an empty path.
    EXPECT_FALSE(fileExistsAtPath(dir / "dangling", &isDir));
    EXPECT_FALSE(attributesOfItemAtPath(dir / "dangling"));
    EXPECT_FALSE(attributesOfItemAtPath(dir / "missing"));
    EXPECT_FALSE(attributesOfItemAtPath(""));
}
