/*
 * Builds and tears down the generator's plug-in instances and forwards the service's calls into
 * the request code. The factory checks the requested type, turns the bundle's factory identifier
 * text into an identifier and allocates an instance. That instance gets its own copy of the static
 * table and is registered with the factory, starting with one reference. Query-interface fills the
 * four generator callbacks into that copy and adds a reference; release at zero frees the table
 * and the instance and unregisters them. The two generate callbacks pass straight through to
 * YFGenerateThumbnailForURL and YFGeneratePreviewForURL inside the entry guard.
 */
#include "generator/plugin_frame.hpp"

#include <cstdlib>
#include <string>

#include "generator/entry_guard.hpp"
#include "platform/foundation/diagnostics.hpp"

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

// Only the per-instance copies made in the allocator are written to, so this table keeps its empty
// callback slots for the life of the process.
const QLGeneratorInterfaceStruct& YFStaticGeneratorInterfaceTable() { return myInterfaceFtbl; }

// Builds "entry: what", with "an unknown exception" when what is null. Anything thrown while
// building or writing the message is swallowed, because the callers are noexcept entry points.
void YFReportEntryException(std::string_view entry, const char* what) noexcept {
    try {
        writeDiagnostic(std::string(entry) + ": " + (what ? what : "an unknown exception"));
    } catch (...) {
    }
}

extern "C" {

// Identifiers are interned for the life of the process (see platform/quicklook/uuid.hpp), so the
// instance's "reference" to its factory identifier is the pointer itself: nothing to retain or
// release.
QuickLookGeneratorPluginType* AllocQuickLookGeneratorPluginType(CFUUIDRef inFactoryID) noexcept {
    // The null given here is what the guard returns if the body throws.
    return YFGuardedEntry("AllocQuickLookGeneratorPluginType", static_cast<QuickLookGeneratorPluginType*>(nullptr), [&] {
        // calloc zeroes every field, so the count stays 0 until registration has succeeded.
        auto* instance = static_cast<QuickLookGeneratorPluginType*>(std::calloc(1, sizeof(QuickLookGeneratorPluginType)));
        if (!instance) return instance;
        // Each instance gets its own copy of the table because query-interface writes the callback
        // slots.
        auto* table = static_cast<QLGeneratorInterfaceStruct*>(std::malloc(sizeof(QLGeneratorInterfaceStruct)));
        if (!table) {
            std::free(instance);
            return static_cast<QuickLookGeneratorPluginType*>(nullptr);
        }
        *table = myInterfaceFtbl;
        instance->conduitInterface = table;
        instance->factoryID = inFactoryID;
        // If registration throws, the table and instance are freed before rethrowing, and the
        // guard returns null; no half-built instance is left behind.
        try {
            CFPlugInAddInstanceForFactory(inFactoryID);
        } catch (...) {
            std::free(table);
            std::free(instance);
            throw;
        }
        instance->refCount = 1;
        return instance;
    });
}

// The identifier is read before the instance is freed, because the instance's memory cannot be
// read afterwards.
void DeallocQuickLookGeneratorPluginType(QuickLookGeneratorPluginType* thisInstance) noexcept {
    YFGuardedEntry("DeallocQuickLookGeneratorPluginType", [&] {
        CFUUIDRef factoryID = thisInstance->factoryID;
        std::free(thisInstance->conduitInterface);
        std::free(thisInstance);
        if (factoryID) CFPlugInRemoveInstanceForFactory(factoryID);
    });
}

// ppv is cleared before the guard runs, so a refused interface or a thrown exception both leave
// the caller with null.
HRESULT QuickLookGeneratorQueryInterface(void* thisInstance, REFIID iid, LPVOID* ppv) noexcept {
    *ppv = nullptr;
    return YFGuardedEntry("QuickLookGeneratorQueryInterface", E_NOINTERFACE, [&] {
        CFUUIDRef interfaceID = CFUUIDCreateFromUUIDBytes(kCFAllocatorDefault, iid);
        if (!CFEqual(interfaceID, kQLGeneratorCallbacksInterfaceID)) return E_NOINTERFACE;
        auto* instance = static_cast<QuickLookGeneratorPluginType*>(thisInstance);
        // The same four functions are written on every successful query, so asking again changes
        // nothing.
        instance->conduitInterface->GenerateThumbnailForURL = GenerateThumbnailForURL;
        instance->conduitInterface->CancelThumbnailGeneration = CancelThumbnailGeneration;
        instance->conduitInterface->GeneratePreviewForURL = GeneratePreviewForURL;
        instance->conduitInterface->CancelPreviewGeneration = CancelPreviewGeneration;
        // The returned pointer carries its own reference, which the caller gives back through
        // release.
        instance->conduitInterface->AddRef(thisInstance);
        *ppv = thisInstance;
        return S_OK;
    });
}

ULONG QuickLookGeneratorPluginAddRef(void* thisInstance) noexcept {
    auto* instance = static_cast<QuickLookGeneratorPluginType*>(thisInstance);
    instance->refCount += 1;
    return instance->refCount;
}

// When this returns 0 the instance and its table are already freed and must not be touched.
ULONG QuickLookGeneratorPluginRelease(void* thisInstance) noexcept {
    auto* instance = static_cast<QuickLookGeneratorPluginType*>(thisInstance);
    instance->refCount -= 1;
    if (instance->refCount == 0) {
        DeallocQuickLookGeneratorPluginType(instance);
        return 0;
    }
    return instance->refCount;
}

// The allocator is not used. Only the generator type ID yields an instance; a bad identifier
// string gives null.
void* QuickLookGeneratorPluginFactory(CFAllocatorRef, CFUUIDRef typeID) noexcept {
    return YFGuardedEntry("QuickLookGeneratorPluginFactory", static_cast<void*>(nullptr), [&]() -> void* {
        if (!CFEqual(typeID, kQLGeneratorTypeID)) return nullptr;
        CFUUIDRef factoryID = CFUUIDCreateFromString(kCFAllocatorDefault, kYFFactoryIdentifier);
        if (!factoryID) return nullptr;
        return AllocQuickLookGeneratorPluginType(factoryID);
    });
}

// If the body throws, the guard answers noErr with no thumbnail set, so the service sees a
// finished request with no result.
OSStatus GenerateThumbnailForURL(void* thisInterface, QLThumbnailRequestRef thumbnail, CFURLRef url,
                                 CFStringRef contentTypeUTI, CFDictionaryRef options, CGSize maxSize) noexcept {
    return YFGuardedEntry("GenerateThumbnailForURL", OSStatus{noErr}, [&] {
        return YFGenerateThumbnailForURL(thisInterface, thumbnail, url, contentTypeUTI, options, maxSize);
    });
}

OSStatus GeneratePreviewForURL(void* thisInterface, QLPreviewRequestRef preview, CFURLRef url,
                               CFStringRef contentTypeUTI, CFDictionaryRef options) noexcept {
    return YFGuardedEntry("GeneratePreviewForURL", OSStatus{noErr}, [&] {
        return YFGeneratePreviewForURL(thisInterface, preview, url, contentTypeUTI, options);
    });
}

// A request, once started, always runs to its end.
void CancelThumbnailGeneration(void*, QLThumbnailRequestRef) noexcept {}
void CancelPreviewGeneration(void*, QLPreviewRequestRef) noexcept {}

}  // extern "C"
