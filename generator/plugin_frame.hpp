// The generator's plug-in frame: the factory the Quick Look service calls, the COM-style instance
// it hands out (query-interface, add-ref, release) and the four generator callbacks behind it.
// These are the bundle's only entry points; the service finds them with dlsym, hence C linkage.
// None of them lets an exception out (see generator/entry_guard.hpp): each answers "no result"
// instead (none, a null pointer, E_NOINTERFACE, a count of 0, or noErr with nothing set).
#pragma once

#include <cstdint>

#include "platform/quicklook/plugin.hpp"

// One per factory call. The service treats a pointer to the instance as a pointer to a pointer to
// the interface table, so the table pointer must stay the first field.
struct QuickLookGeneratorPluginType {
    platform::QLGeneratorInterfaceStruct* conduitInterface;  // the instance's own table copy
    platform::CFUUIDRef factoryID;                           // the identifier it is registered under
    std::uint32_t refCount;
};

extern "C" {

void* QuickLookGeneratorPluginFactory(platform::CFAllocatorRef allocator, platform::CFUUIDRef typeID) noexcept;
QuickLookGeneratorPluginType* AllocQuickLookGeneratorPluginType(platform::CFUUIDRef inFactoryID) noexcept;
void DeallocQuickLookGeneratorPluginType(QuickLookGeneratorPluginType* thisInstance) noexcept;
platform::HRESULT QuickLookGeneratorQueryInterface(void* thisInstance, platform::REFIID iid,
                                                   platform::LPVOID* ppv) noexcept;
platform::ULONG QuickLookGeneratorPluginAddRef(void* thisInstance) noexcept;
platform::ULONG QuickLookGeneratorPluginRelease(void* thisInstance) noexcept;

platform::OSStatus GenerateThumbnailForURL(void* thisInterface, platform::QLThumbnailRequestRef thumbnail,
                                           platform::CFURLRef url, platform::CFStringRef contentTypeUTI,
                                           platform::CFDictionaryRef options, platform::CGSize maxSize) noexcept;
void CancelThumbnailGeneration(void* thisInterface, platform::QLThumbnailRequestRef thumbnail) noexcept;
platform::OSStatus GeneratePreviewForURL(void* thisInterface, platform::QLPreviewRequestRef preview,
                                         platform::CFURLRef url, platform::CFStringRef contentTypeUTI,
                                         platform::CFDictionaryRef options) noexcept;
void CancelPreviewGeneration(void* thisInterface, platform::QLPreviewRequestRef preview) noexcept;

}  // extern "C"

// The bodies of the two generator callbacks (thumbnail_request.cpp, preview_request.cpp), which
// the guarded entry points above call. They may throw; the entry points stop it.
platform::OSStatus YFGenerateThumbnailForURL(void* thisInterface, platform::QLThumbnailRequestRef thumbnail,
                                             platform::CFURLRef url, platform::CFStringRef contentTypeUTI,
                                             platform::CFDictionaryRef options, platform::CGSize maxSize);
platform::OSStatus YFGeneratePreviewForURL(void* thisInterface, platform::QLPreviewRequestRef preview,
                                           platform::CFURLRef url, platform::CFStringRef contentTypeUTI,
                                           platform::CFDictionaryRef options);

// The factory identifier, as declared under CFPlugInFactories in the bundle's Info.plist.
inline constexpr const char* kYFFactoryIdentifier = YF_FACTORY_UUID;

// Read-only view of the static table, so that tests can check it is never written.
const platform::QLGeneratorInterfaceStruct& YFStaticGeneratorInterfaceTable();
