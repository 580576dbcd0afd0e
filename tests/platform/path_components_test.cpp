/*
 * Checks lastPathComponent against a table: trailing and repeated slashes are ignored, a root of
 * any slash count gives "/", backslashes are not separators, and multibyte UTF-8 names stay whole.
 */
#include "platform/foundation/path_components.hpp"

#include <gtest/gtest.h>

namespace {

TEST(PathComponents, LastComponent) {
    const struct {
        const char* path;
        const char* last;
    } cases[] = {
        {"/Volumes/Art/Links/photo.tif", "photo.tif"},
        {"photo.tif", "photo.tif"},
        {"/Volumes/Art/Links/", "Links"},
        {"Links//", "Links"},
        {"a//b", "b"},
        {"/", "/"},
        {"///", "/"},
        {"", ""},
        {"C:\\Art\\photo.tif", "C:\\Art\\photo.tif"},
        {"/Art/caf\xC3\xA9.tif", "caf\xC3\xA9.tif"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::lastPathComponent(c.path), c.last) << c.path;
}

}  // namespace
