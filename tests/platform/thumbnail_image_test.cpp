/*
 * Checks QLThumbnailImageCreate on a file the test generator draws as a 200 x 150 picture. Plain
 * thumbnails shrink to fit the size asked and never grow, icon mode gives a square with a
 * transparent corner and an opaque centre, and unusable requests give no image. The fixture points
 * the generator path at the test generators and HOME at its temporary folder, and writes the
 * sample file before each test.
 */
#include "platform/quicklook/thumbnail_image.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "support/request_time_limits.hpp"
#include "support/test_support.hpp"

using namespace platform;

namespace {

// The "picture" test generator answers every "yftpicture" file with a 200 x 150 opaque picture.
class ThumbnailImage : public ::testing::Test {
protected:
    void SetUp() override { yftest::writeFile(dir / "a.yftpicture", "any"); }
    CGImageRef make(Size size, bool iconMode = false) {
        const Dictionary options{{std::string(kQLThumbnailOptionIconModeKey), Value(iconMode)}};
        return QLThumbnailImageCreate(URL::fileURL((dir / "a.yftpicture").string()), size, &options);
    }
    yftest::ScopedRequestTimeLimits limits;
    yftest::TempDir dir;
    yftest::ScopedEnv path{"QL_GENERATOR_PATH", YF_TEST_GENERATORS_DIR};
    // dir must stay declared before home, which takes its path, because members are built in
    // declaration order.
    yftest::ScopedEnv home{"HOME", dir.path().c_str()};
};

}  // namespace

TEST_F(ThumbnailImage, ScalesDownToFitAndNeverUp) {
    // The scale is the smaller of the two ratios, capped at 1. For 100 x 100 that is 0.5, giving
    // 100 x 75, and for 300 x 40 it is 40/150, giving a width of 53.3 that becomes 53.
    struct Case { Size max; int w, h; } cases[] = {
        {{100, 100}, 100, 75}, {{300, 40}, 53, 40}, {{1000, 1000}, 200, 150},
        {{200, 150}, 200, 150}, {{1, 1}, 1, 1}, {{4294967295.0, 4294967295.0}, 200, 150},
    };
    for (const auto& c : cases) {
        const CGImageRef image = make(c.max);
        ASSERT_TRUE(image) << c.max.width << "x" << c.max.height;
        EXPECT_EQ(image->width, c.w) << c.max.width << "x" << c.max.height;
        EXPECT_EQ(image->height, c.h) << c.max.width << "x" << c.max.height;
    }
}

TEST_F(ThumbnailImage, IconIsAFramedPictureOnATransparentSquare) {
    // The side is the smaller of the two sizes asked, so 64 x 100 and 100 x 64 both give 64.
    struct Case { Size max; int side; } cases[] = {{{512, 512}, 254}, {{64, 100}, 64}, {{100, 64}, 64}, {{8, 8}, 8}};
    for (const auto& c : cases) {
        const CGImageRef icon = make(c.max, true);
        ASSERT_TRUE(icon) << c.side;
        EXPECT_EQ(icon->width, c.side);
        EXPECT_EQ(icon->height, c.side);
        // Below a few pixels the shadow's soft edge reaches the corner.
        if (c.side >= 64) {
            EXPECT_EQ(icon->at(0, 0) >> 24, 0u) << "corner transparent, " << c.side;
        }
        EXPECT_EQ(icon->at(c.side / 2, c.side / 2) >> 24, 0xFFu) << "picture opaque, " << c.side;
    }
}

TEST_F(ThumbnailImage, NoneWithoutAUsableRequest) {
    EXPECT_FALSE(make({0, 100}));
    // A height under one pixel and a NaN width are unusable, as are a web address and a file type
    // no generator answers.
    EXPECT_FALSE(make({100, 0.5}));
    EXPECT_FALSE(make({std::nan(""), 100}));
    EXPECT_FALSE(QLThumbnailImageCreate(URL{"http://example.com/a.yftpicture"}, {100, 100}, nullptr));
    EXPECT_FALSE(QLThumbnailImageCreate(URL::fileURL((dir / "a.unknown").string()), {100, 100}, nullptr));
    // No options at all is the plain thumbnail.
    const CGImageRef plain = QLThumbnailImageCreate(URL::fileURL((dir / "a.yftpicture").string()), {100, 100}, nullptr);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->width, 100);
}
