/*
 * Tests the ColorSync-style calls: default profiles looked up by data space, colour worlds built
 * from two profiles, matching of 16-bit colour words and the handling of missing arguments. World
 * looks up the default profiles for its two spaces, builds a world from them and disposes of it in
 * its destructor, so no test leaks one. match runs one colour through CWMatchColors and returns
 * the converted copy.
 */
#include "platform/system/colorsync.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace platform;

namespace {

// A world that is disposed when the test ends.
struct World {
    CMWorldRef ref = nullptr;
    World(OSType from, OSType to) {
        CMProfileRef a = nullptr, b = nullptr;
        EXPECT_EQ(CMGetDefaultProfileBySpace(from, &a), noErr);
        EXPECT_EQ(CMGetDefaultProfileBySpace(to, &b), noErr);
        EXPECT_EQ(NCWNewColorWorld(&ref, a, b), noErr);
    }
    ~World() { CWDisposeColorWorld(ref); }
    // The colour is taken by value, converted in place and returned, so the caller's input stays
    // unchanged.
    CMColor match(CMColor c) {
        EXPECT_EQ(CWMatchColors(ref, &c, 1), noErr);
        return c;
    }
};

// The difference is taken in int so that a result below the wanted value cannot wrap around as
// unsigned.
bool near(std::uint16_t got, int want, int tolerance) { return std::abs(int(got) - want) <= tolerance; }

TEST(ColorSync, DefaultProfilesExistForTheFourSpacesOnly) {
    for (OSType space : {cmRGBData, cmCMYKData, cmGrayData, cmLabData}) {
        CMProfileRef first = nullptr, second = nullptr;
        EXPECT_EQ(CMGetDefaultProfileBySpace(space, &first), noErr);
        EXPECT_EQ(CMGetDefaultProfileBySpace(space, &second), noErr);
        EXPECT_TRUE(first);
        // Two lookups return the same pointer rather than a fresh profile each time.
        EXPECT_EQ(first, second);  // one profile per space for the process
    }
    // XYZ, a lowercase code and zero are not found, and the output is reset to null even though it
    // was preset to a non-null value.
    for (OSType space : {cmXYZData, fourCharCode("rgb "), OSType(0)}) {
        CMProfileRef p = reinterpret_cast<CMProfileRef>(1);
        EXPECT_EQ(CMGetDefaultProfileBySpace(space, &p), cmProfileNotFound);
        EXPECT_EQ(p, nullptr);
    }
    // fourCharCode puts the first character in the highest byte.
    EXPECT_EQ(fourCharCode("Lab "), 0x4C616220u);
}

TEST(ColorSync, MatchesSixteenBitWordsBetweenSpaces) {
    struct Case {
        OSType from, to;
        CMColor in;
        // Words past a space's channels come back 0 whatever was passed in, such as the 7 and 9
        // given in the cases.
        int want[4];
        int tolerance;
    } cases[] = {
        // White and black in RGB are L* 100 and 0 with neutral a*, b* (128/255 of 65535).
        {cmRGBData, cmLabData, {{65535, 65535, 65535, 7}}, {65535, 32896, 32896, 0}, 80},
        {cmRGBData, cmLabData, {{0, 0, 0, 7}}, {0, 32896, 32896, 0}, 80},
        {cmLabData, cmRGBData, {{65535, 32896, 32896, 7}}, {65535, 65535, 65535, 0}, 400},
        // A neutral keeps its number between RGB and Gray: both use the sRGB tone curve.
        {cmGrayData, cmRGBData, {{32768, 9, 9, 9}}, {32768, 32768, 32768, 0}, 80},
        {cmRGBData, cmGrayData, {{16384, 16384, 16384, 0}}, {16384, 0, 0, 0}, 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.from << "->" << c.to << " " << c.in.words[0]);
        World w(c.from, c.to);
        CMColor out = w.match(c.in);
        // Lab to RGB gets the wider tolerance of 400 because it loses more precision than the
        // other routes.
        for (int i = 0; i < 4; ++i) EXPECT_PRED3(near, out.words[i], c.want[i], c.tolerance) << "word " << i;
    }
}

TEST(ColorSync, PaperWhiteInCMYKIsNearWhiteInRGB) {
    World w(cmCMYKData, cmRGBData);
    CMColor out = w.match({{0, 0, 0, 0}});
    for (int i = 0; i < 3; ++i) EXPECT_GT(out.words[i], 60000) << i;
    // The fourth word stays 0 because RGB has only three channels.
    EXPECT_EQ(out.words[3], 0);
}

TEST(ColorSync, RefusesMissingArguments) {
    CMWorldRef world = reinterpret_cast<CMWorldRef>(1);
    // Null profiles are rejected, and the world out-parameter is cleared, not left holding its
    // sentinel value.
    EXPECT_EQ(NCWNewColorWorld(&world, nullptr, nullptr), cmParamErr);
    EXPECT_EQ(world, nullptr);
    EXPECT_EQ(CMGetDefaultProfileBySpace(cmRGBData, nullptr), cmParamErr);
    CMColor c;
    EXPECT_EQ(CWMatchColors(nullptr, &c, 1), cmParamErr);
    CWDisposeColorWorld(nullptr);  // does nothing
}

}  // namespace
