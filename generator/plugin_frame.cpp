#include "generator/plugin_frame.hpp"

#include <cstdlib>

using namespace platform;

namespace {

// The callback slots stay empty here: query-interface fills them in each instance's own copy.
const QLGeneratorInterfaceStruct myInterfaceFtbl = {
    nullptr,
    QuickLookGeneratorQueryInterface,
    QuickLookGeneratorPluginAddRef,
    QuickLookGeneratorPluginRelease,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

const QLGeneratorInterfaceStruct& YFStaticGeneratorInterfaceTable() { return myInterfaceFtbl; }

extern "C" {

// Identifiers are interned for the life of the process (see platform/quicklook/uuid.hpp), so the
// instance's "reference" to its factory identifier is the pointer itself: nothing to retain or
// release.
QuickLookGeneratorPluginType* AllocQuickLookGeneratorPluginType(CFUUIDRef inFactoryID) {
    auto* instance = static_cast<QuickLookGeneratorPluginType*>(std::calloc(1, sizeof(QuickLookGeneratorPluginType)));
    if (!instance) return nullptr;
    auto* table = static_cast<QLGeneratorInterfaceStruct*>(std::malloc(sizeof(QLGeneratorInterfaceStruct)));
    if (!table) {
        std::free(instance);
        return nullptr;
    }
    *table = myInterfaceFtbl;
    instance->conduitInterface = table;
    instance->factoryID = inFactoryID;
    CFPlugInAddInstanceForFactory(inFactoryID);
    instance->refCount = 1;
    return instance;
}

void DeallocQuickLookGeneratorPluginType(QuickLookGeneratorPluginType* thisInstance) {
    CFUUIDRef factoryID = thisInstance->factoryID;
    std::free(thisInstance->conduitInterface);
    std::free(thisInstance);
    if (factoryID) CFPlugInRemoveInstanceForFactory(factoryID);
}

HRESULT QuickLookGeneratorQueryInterface(void* thisInstance, REFIID iid, LPVOID* ppv) {
    CFUUIDRef interfaceID = CFUUIDCreateFromUUIDBytes(kCFAllocatorDefault, iid);
    if (CFEqual(interfaceID, kQLGeneratorCallbacksInterfaceID)) {
        auto* instance = static_cast<QuickLookGeneratorPluginType*>(thisInstance);
        instance->conduitInterface->GenerateThumbnailForURL = GenerateThumbnailForURL;
        instance->conduitInterface->CancelThumbnailGeneration = CancelThumbnailGeneration;
        instance->conduitInterface->GeneratePreviewForURL = GeneratePreviewForURL;
        instance->conduitInterface->CancelPreviewGeneration = CancelPreviewGeneration;
        instance->conduitInterface->AddRef(thisInstance);
        *ppv = thisInstance;
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG QuickLookGeneratorPluginAddRef(void* thisInstance) {
    auto* instance = static_cast<QuickLookGeneratorPluginType*>(thisInstance);
    instance->refCount += 1;
    return instance->refCount;
}

ULONG QuickLookGeneratorPluginRelease(void* thisInstance) {
    auto* instance = static_cast<QuickLookGeneratorPluginType*>(thisInstance);
    instance->refCount -= 1;
    if (instance->refCount == 0) {
        DeallocQuickLookGeneratorPluginType(instance);
        return 0;
    }
    return instance->refCount;
}

void* QuickLookGeneratorPluginFactory(CFAllocatorRef, CFUUIDRef typeID) {
    if (!CFEqual(typeID, kQLGeneratorTypeID)) return nullptr;
    CFUUIDRef factoryID = CFUUIDCreateFromString(kCFAllocatorDefault, kYFFactoryIdentifier);
    if (!factoryID) return nullptr;
    return AllocQuickLookGeneratorPluginType(factoryID);
}

// A request, once started, always runs to its end.
void CancelThumbnailGeneration(void*, QLThumbnailRequestRef) {}
void CancelPreviewGeneration(void*, QLPreviewRequestRef) {}

}  // extern "C"
