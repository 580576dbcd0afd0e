// The CFPlugIn side of Quick Look: the generator interface a bundle's factory hands out (a COM
// head followed by the four generator callbacks), the identifiers the service asks for, and the
// instance registry that keeps count of live instances per factory.
#pragma once

#include <cstdint>

#include "platform/foundation/geometry.hpp"
#include "platform/foundation/mac_types.hpp"
#include "platform/foundation/value.hpp"
#include "platform/quicklook/requests.hpp"
#include "platform/quicklook/uuid.hpp"

namespace platform {

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using LPVOID = void*;
using REFIID = CFUUIDBytes;
using CGSize = Size;
using CFURLRef = const URL*;
using CFStringRef = const char*;  // UTF-8; null for none
using CFDictionaryRef = const Dictionary*;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80000004u);

inline constexpr UUID kQLGeneratorTypeIDValue = uuidLiteral("5E2D9680-5022-40FA-B806-43349622E5B9");
inline constexpr UUID kQLGeneratorCallbacksInterfaceIDValue = uuidLiteral("865AF5E0-6D30-4345-951B-D37105754F2D");
inline constexpr UUID IUnknownUUIDValue = uuidLiteral("00000000-0000-0000-C000-000000000046");
inline constexpr CFUUIDRef kQLGeneratorTypeID = &kQLGeneratorTypeIDValue;
inline constexpr CFUUIDRef kQLGeneratorCallbacksInterfaceID = &kQLGeneratorCallbacksInterfaceIDValue;
inline constexpr CFUUIDRef IUnknownUUID = &IUnknownUUIDValue;

// The table an instance points at (an instance pointer is a pointer to a pointer to this). The
// slots and their order are the binary contract between service and bundle.
struct QLGeneratorInterfaceStruct {
    void* _reserved;
    HRESULT (*QueryInterface)(void* thisPointer, REFIID iid, LPVOID* ppv);
    ULONG (*AddRef)(void* thisPointer);
    ULONG (*Release)(void* thisPointer);
    OSStatus (*GenerateThumbnailForURL)(void* thisInterface, QLThumbnailRequestRef thumbnail, CFURLRef url,
                                        CFStringRef contentTypeUTI, CFDictionaryRef options, CGSize maxSize);
    void (*CancelThumbnailGeneration)(void* thisInterface, QLThumbnailRequestRef thumbnail);
    OSStatus (*GeneratePreviewForURL)(void* thisInterface, QLPreviewRequestRef preview, CFURLRef url,
                                      CFStringRef contentTypeUTI, CFDictionaryRef options);
    void (*CancelPreviewGeneration)(void* thisInterface, QLPreviewRequestRef preview);
};

// The factory function a bundle names in CFPlugInFactories.
using QLGeneratorFactoryFunction = void* (*)(CFAllocatorRef allocator, CFUUIDRef typeID);

// Live instances per factory. A bundle registers each instance it makes and unregisters it when
// it is freed; while a factory has instances its bundle must stay loaded. Null identifiers are
// ignored, and removing more than was added never takes a count below zero.
void CFPlugInAddInstanceForFactory(CFUUIDRef factoryID);
void CFPlugInRemoveInstanceForFactory(CFUUIDRef factoryID);
std::uint32_t CFPlugInInstanceCountForFactory(const UUID& factoryID);

}  // namespace platform
