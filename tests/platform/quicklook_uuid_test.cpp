/*
 * Tests the UUID value type and the CF-style UUID and plug-in factory calls built on it. They
 * cover parsing the canonical text in either case and writing it in upper case, refusing every
 * other shape, and round trips through CFUUIDBytes. They also check that both CFUUID creation
 * calls hand back one object per identifier, that CFEqual compares by value and is false whenever
 * a null is involved, and that per-factory instance counts ignore null and never drop below zero.
 */
#include <gtest/gtest.h>

#include "platform/quicklook/plugin.hpp"
#include "platform/quicklook/uuid.hpp"

using namespace platform;

TEST(UUIDText, ParsesTheCanonicalFormInEitherCaseAndWritesUpperCase) {
    // The input mixes lower- and upper-case hex; string() gives upper case, and bytes[0] and
    // bytes[15] are the first and last hex pairs of the text.
    auto u = UUID::fromString("5e2d9680-5022-40fa-B806-43349622E5B9");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->string(), "5E2D9680-5022-40FA-B806-43349622E5B9");
    EXPECT_EQ(u->bytes[0], 0x5E);
    EXPECT_EQ(u->bytes[15], 0xB9);
    EXPECT_EQ(*u, kQLGeneratorTypeIDValue);
}

TEST(UUIDText, RefusesEverythingButTheCanonicalForm) {
    // Each string breaks the 8-4-4-4-12 hex layout in one way: empty, one digit short, trailing
    // space, braces, no hyphens, underscore for a hyphen, a non-hex digit, or a hyphen moved one
    // place.
    for (const char* text : {"", "5E2D9680-5022-40FA-B806-43349622E5B", "5E2D9680-5022-40FA-B806-43349622E5B9 ",
                             "{5E2D9680-5022-40FA-B806-43349622E5B9}", "5E2D9680502240FAB80643349622E5B9",
                             "5E2D9680-5022-40FA-B806_43349622E5B9", "5E2D9680-5022-40FA-B806-43349622E5BG",
                             "5E2D968-05022-40FA-B806-43349622E5B9"})
        EXPECT_FALSE(UUID::fromString(text)) << text;
}

TEST(UUIDBytes, RoundTripInOrder) {
    // byte0 and byte15 match the first and last pairs of the canonical text, so the bytes follow
    // text order.
    CFUUIDBytes b = kQLGeneratorCallbacksInterfaceIDValue.uuidBytes();
    EXPECT_EQ(b.byte0, 0x86);
    EXPECT_EQ(b.byte15, 0x2D);
    EXPECT_EQ(UUID::fromBytes(b), kQLGeneratorCallbacksInterfaceIDValue);
}

TEST(UUIDRef, SameIdentifierGivesSamePointerAndEqualityComparesBytes) {
    CFUUIDRef a = CFUUIDCreateFromString(kCFAllocatorDefault, "865AF5E0-6D30-4345-951B-D37105754F2D");
    CFUUIDRef b = CFUUIDCreateFromUUIDBytes(kCFAllocatorDefault, kQLGeneratorCallbacksInterfaceIDValue.uuidBytes());
    // One object is made from text and one from bytes, yet the pointers are equal, so the same
    // identifier yields one shared object.
    EXPECT_EQ(a, b);
    EXPECT_TRUE(CFEqual(a, kQLGeneratorCallbacksInterfaceID));
    EXPECT_FALSE(CFEqual(a, kQLGeneratorTypeID));
    EXPECT_FALSE(CFEqual(a, nullptr));
    // CFEqual is false even when both sides are null.
    EXPECT_FALSE(CFEqual(nullptr, nullptr));
    EXPECT_EQ(CFUUIDCreateFromString(kCFAllocatorDefault, "not a uuid"), nullptr);
}

TEST(PlugInRegistry, CountsInstancesPerFactory) {
    CFUUIDRef one = CFUUIDCreateFromString(kCFAllocatorDefault, "11111111-2222-3333-4444-555555555555");
    CFUUIDRef two = CFUUIDCreateFromString(kCFAllocatorDefault, "11111111-2222-3333-4444-666666666666");
    CFPlugInAddInstanceForFactory(one);
    CFPlugInAddInstanceForFactory(one);
    CFPlugInAddInstanceForFactory(two);
    CFPlugInAddInstanceForFactory(nullptr);
    // The count is looked up by the UUID value behind the reference.
    EXPECT_EQ(CFPlugInInstanceCountForFactory(*one), 2u);
    EXPECT_EQ(CFPlugInInstanceCountForFactory(*two), 1u);
    CFPlugInRemoveInstanceForFactory(one);
    EXPECT_EQ(CFPlugInInstanceCountForFactory(*one), 1u);
    CFPlugInRemoveInstanceForFactory(one);
    CFPlugInRemoveInstanceForFactory(one);  // one too many: stays at zero
    CFPlugInRemoveInstanceForFactory(nullptr);
    EXPECT_EQ(CFPlugInInstanceCountForFactory(*one), 0u);
    CFPlugInAddInstanceForFactory(one);
    EXPECT_EQ(CFPlugInInstanceCountForFactory(*one), 1u);
    // Leaves both counts at zero, so the registry keeps nothing from this test.
    CFPlugInRemoveInstanceForFactory(one);
    CFPlugInRemoveInstanceForFactory(two);
}
