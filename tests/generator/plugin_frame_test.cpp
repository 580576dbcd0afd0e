/*
 * Tests the plug-in frame: the factory, which builds instances only for the generator type and
 * registers each under its factory identifier; QueryInterface, which fills an instance's own
 * callback table and adds a reference; and AddRef and Release, which free and unregister an
 * instance when the count reaches zero. The cases check reference counts and the
 * registered-instance count after every step, including the layout that lets an instance pointer
 * be used as a pointer to its table.
 */
#include <gtest/gtest.h>

#include <cstddef>

#include "generator/plugin_frame.hpp"

using namespace platform;

namespace {

// Dereferenced without a check, so YF_FACTORY_UUID must parse.
const UUID kFactory = *UUID::fromString(YF_FACTORY_UUID);

// Counts live instances registered under the factory; tests compare it before and after, so
// instances left by other tests do not matter.
std::uint32_t registered() { return CFPlugInInstanceCountForFactory(kFactory); }

QuickLookGeneratorPluginType* make() {
    return static_cast<QuickLookGeneratorPluginType*>(QuickLookGeneratorPluginFactory(kCFAllocatorDefault, kQLGeneratorTypeID));
}

// Reaches QueryInterface through the instance's first field, a pointer to its table
// (InstanceRecordLayout checks it is at offset 0), and passes the instance itself as the first
// argument.
HRESULT query(void* instance, CFUUIDRef iid, LPVOID* out) {
    return (*static_cast<QLGeneratorInterfaceStruct**>(instance))->QueryInterface(instance, CFUUIDGetUUIDBytes(iid), out);
}

// The four generator callbacks stay null until a successful callbacks query fills them.
void expectCallbackSlotsEmpty(const QLGeneratorInterfaceStruct& t) {
    EXPECT_EQ(t.GenerateThumbnailForURL, nullptr);
    EXPECT_EQ(t.CancelThumbnailGeneration, nullptr);
    EXPECT_EQ(t.GeneratePreviewForURL, nullptr);
    EXPECT_EQ(t.CancelPreviewGeneration, nullptr);
}

}  // namespace

TEST(PluginFrame, InstanceRecordLayout) {
    EXPECT_EQ(offsetof(QuickLookGeneratorPluginType, conduitInterface), 0u);
    EXPECT_LT(offsetof(QuickLookGeneratorPluginType, factoryID), offsetof(QuickLookGeneratorPluginType, refCount));
    // The table must be exactly eight pointers wide.
    EXPECT_EQ(sizeof(QLGeneratorInterfaceStruct), 8 * sizeof(void*));
}

// The refused types include the callbacks interface, IUnknown, an unrelated UUID and null; none of
// them registers an instance. A made instance starts with one reference and one registration, and
// releasing that reference unregisters it.
TEST(PluginFrame, FactoryMakesInstancesOnlyForTheGeneratorType) {
    const std::uint32_t before = registered();
    CFUUIDRef other = CFUUIDCreateFromString(kCFAllocatorDefault, "01234567-89AB-CDEF-0123-456789ABCDEF");
    for (CFUUIDRef type : {kQLGeneratorCallbacksInterfaceID, IUnknownUUID, other, CFUUIDRef(nullptr)})
        EXPECT_EQ(QuickLookGeneratorPluginFactory(kCFAllocatorDefault, type), nullptr);
    EXPECT_EQ(registered(), before);

    QuickLookGeneratorPluginType* instance = make();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->refCount, 1u);
    EXPECT_TRUE(CFEqual(instance->factoryID, CFUUIDCreateFromString(kCFAllocatorDefault, YF_FACTORY_UUID)));
    EXPECT_EQ(registered(), before + 1);
    const QLGeneratorInterfaceStruct& t = *instance->conduitInterface;
    EXPECT_EQ(t._reserved, nullptr);
    EXPECT_EQ(t.QueryInterface, &QuickLookGeneratorQueryInterface);
    EXPECT_EQ(t.AddRef, &QuickLookGeneratorPluginAddRef);
    EXPECT_EQ(t.Release, &QuickLookGeneratorPluginRelease);
    expectCallbackSlotsEmpty(t);
    EXPECT_EQ(QuickLookGeneratorPluginRelease(instance), 0u);
    EXPECT_EQ(registered(), before);
}

TEST(PluginFrame, QueryForTheCallbacksFillsTheSlotsAndAddsAReference) {
    QuickLookGeneratorPluginType* instance = make();
    ASSERT_NE(instance, nullptr);
    // Each successful query returns the instance itself and adds one reference, 1 to 2 and then 2
    // to 3; the three releases at the end bring the count back to zero.
    for (std::uint32_t expected : {2u, 3u}) {
        LPVOID out = nullptr;
        EXPECT_EQ(query(instance, kQLGeneratorCallbacksInterfaceID, &out), S_OK);
        EXPECT_EQ(out, instance);
        EXPECT_EQ(instance->refCount, expected);
        const QLGeneratorInterfaceStruct& t = *instance->conduitInterface;
        EXPECT_EQ(t.GenerateThumbnailForURL, &GenerateThumbnailForURL);
        EXPECT_EQ(t.CancelThumbnailGeneration, &CancelThumbnailGeneration);
        EXPECT_EQ(t.GeneratePreviewForURL, &GeneratePreviewForURL);
        EXPECT_EQ(t.CancelPreviewGeneration, &CancelPreviewGeneration);
    }
    EXPECT_EQ(QuickLookGeneratorPluginRelease(instance), 2u);
    EXPECT_EQ(QuickLookGeneratorPluginRelease(instance), 1u);
    EXPECT_EQ(QuickLookGeneratorPluginRelease(instance), 0u);
}

TEST(PluginFrame, QueryForAnyOtherInterfaceIsRefused) {
    QuickLookGeneratorPluginType* instance = make();
    ASSERT_NE(instance, nullptr);
    CFUUIDRef other = CFUUIDCreateFromString(kCFAllocatorDefault, "01234567-89AB-CDEF-0123-456789ABCDEF");
    for (CFUUIDRef iid : {IUnknownUUID, kQLGeneratorTypeID, other}) {
        // out starts non-null to show that a refused query clears it.
        LPVOID out = instance;
        EXPECT_EQ(query(instance, iid, &out), static_cast<HRESULT>(0x80000004u));
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(instance->refCount, 1u);
        expectCallbackSlotsEmpty(*instance->conduitInterface);
    }
    EXPECT_EQ(QuickLookGeneratorPluginRelease(instance), 0u);
}

// Unregistering happens only at the release that reaches zero, not at the one from 2 to 1.
TEST(PluginFrame, ReleaseFreesAndUnregistersOnceAtZero) {
    const std::uint32_t before = registered();
    QuickLookGeneratorPluginType* instance = make();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(QuickLookGeneratorPluginAddRef(instance), 2u);
    EXPECT_EQ(QuickLookGeneratorPluginRelease(instance), 1u);
    EXPECT_EQ(registered(), before + 1);
    EXPECT_EQ(QuickLookGeneratorPluginRelease(instance), 0u);  // freed: the sanitizer build checks no leak
    EXPECT_EQ(registered(), before);
}

// Filling a's table leaves b's table and the static table empty, so each instance has its own
// table. a is released twice (once for make, once for the query) and b once.
TEST(PluginFrame, InstancesHaveTheirOwnTablesAndCounts) {
    QuickLookGeneratorPluginType* a = make();
    QuickLookGeneratorPluginType* b = make();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->conduitInterface, b->conduitInterface);
    LPVOID out = nullptr;
    ASSERT_EQ(query(a, kQLGeneratorCallbacksInterfaceID, &out), S_OK);
    EXPECT_EQ(a->refCount, 2u);
    EXPECT_EQ(b->refCount, 1u);
    expectCallbackSlotsEmpty(*b->conduitInterface);
    expectCallbackSlotsEmpty(YFStaticGeneratorInterfaceTable());
    QuickLookGeneratorPluginRelease(a);
    QuickLookGeneratorPluginRelease(a);
    QuickLookGeneratorPluginRelease(b);
}

// Alloc registers under whatever identifier it is given and Dealloc removes that registration; a
// null identifier is accepted.
TEST(PluginFrame, AllocAndDeallocRegisterUnderTheGivenIdentifier) {
    CFUUIDRef id = CFUUIDCreateFromString(kCFAllocatorDefault, "ABCDEF01-2345-6789-ABCD-EF0123456789");
    QuickLookGeneratorPluginType* instance = AllocQuickLookGeneratorPluginType(id);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->factoryID, id);
    EXPECT_EQ(CFPlugInInstanceCountForFactory(*id), 1u);
    DeallocQuickLookGeneratorPluginType(instance);
    EXPECT_EQ(CFPlugInInstanceCountForFactory(*id), 0u);
    DeallocQuickLookGeneratorPluginType(AllocQuickLookGeneratorPluginType(nullptr));  // no identifier: nothing to unregister
}

// For a file that does not exist, both generate callbacks return 0 and leave the request without
// an image or data; cancelling with nothing in progress is accepted.
TEST(PluginFrame, CallbacksAnswerNoErrorWithoutAResult) {
    QLThumbnailRequest thumbnail({URL::fileURL("/nonexistent.ai"), "com.adobe.illustrator.ai-image", {}, {}}, {64, 64});
    QLPreviewRequest preview({URL::fileURL("/nonexistent.ai"), std::nullopt, {}, {}});
    URL url = URL::fileURL("/nonexistent.ai");
    Dictionary options;
    EXPECT_EQ(GenerateThumbnailForURL(nullptr, &thumbnail, &url, "com.adobe.illustrator.ai-image", &options, {64, 64}), 0);
    EXPECT_EQ(GeneratePreviewForURL(nullptr, &preview, &url, nullptr, &options), 0);
    CancelThumbnailGeneration(nullptr, &thumbnail);
    CancelPreviewGeneration(nullptr, &preview);
    EXPECT_FALSE(thumbnail.imageData());
    EXPECT_FALSE(preview.data());
}
