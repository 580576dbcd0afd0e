/*
 * Defines every key string of the document info dictionary and lists them in one compile-time
 * table in which each record kind owns a contiguous slice. sliceOf maps a kind to its start and
 * count, and BKXMPKeysOfKind hands out that slice as a span over the table, so callers can walk
 * one kind's keys without knowing the layout. The Document and SwatchGroup slices overlap on the
 * colorants key, which is listed once but belongs to both. Several texts repeat across kinds
 * ("format", "width", "height", "image"), so a text alone does not identify its kind.
 */
#include "inspection/document_info_keys.hpp"

#include <array>

// constexpr here (the header's declarations are plain const) so the tables below are built at
// compile time and are ready for any static initialiser in another file.
extern constexpr std::string_view BKXMPFormatKey = "format";
extern constexpr std::string_view BKXMPCreatorToolKey = "CreatorTool";
extern constexpr std::string_view BKXMPCreateDateKey = "CreateDate";
extern constexpr std::string_view BKXMPModifyDateKey = "ModifyDate";
extern constexpr std::string_view BKXMPMetadataDateKey = "MetadataDate";
extern constexpr std::string_view BKXMPThumbnailsKey = "thumbnails";
extern constexpr std::string_view BKXMPPageInfoKey = "PageInfo";
extern constexpr std::string_view BKXMPNPagesKey = "NPages";
extern constexpr std::string_view BKXMPMaxPageSizeKey = "MaxPageSize";
extern constexpr std::string_view BKXMPFontsKey = "Fonts";
extern constexpr std::string_view BKXMPPlateNamesKey = "PlateNames";
extern constexpr std::string_view BKXMPSwatchGroupColorantsKey = "Colorants";
extern constexpr std::string_view BKXMPSwatchGroupsKey = "SwatchGroups";
extern constexpr std::string_view BKXMPManifestKey = "Manifest";

// Thumbnail keys share their texts with the page-info keys below; only the record they are read
// from tells them apart.
extern constexpr std::string_view BKXMPThumbnailWidthKey = "width";
extern constexpr std::string_view BKXMPThumbnailHeightKey = "height";
extern constexpr std::string_view BKXMPThumbnailFormatKey = "format";
extern constexpr std::string_view BKXMPThumbnailImageKey = "image";

// Page-info keys repeat the thumbnail's "width", "height", "format" and "image" texts, with
// "PageNumber" added first.
extern constexpr std::string_view BKXMPPageInfoPageNumberKey = "PageNumber";
extern constexpr std::string_view BKXMPPageInfoWidthKey = "width";
extern constexpr std::string_view BKXMPPageInfoHeightKey = "height";
extern constexpr std::string_view BKXMPPageInfoFormatKey = "format";
extern constexpr std::string_view BKXMPPageInfoImageKey = "image";

extern constexpr std::string_view BKXMPMaxPageSizeWKey = "w";
extern constexpr std::string_view BKXMPMaxPageSizeHKey = "h";
extern constexpr std::string_view BKXMPMaxPageSizeUnitKey = "unit";

extern constexpr std::string_view BKXMPFontCompositeKey = "composite";
extern constexpr std::string_view BKXMPFontFontFaceKey = "fontFace";
extern constexpr std::string_view BKXMPFontFontFamilyKey = "fontFamily";
extern constexpr std::string_view BKXMPFontFontNameKey = "fontName";
extern constexpr std::string_view BKXMPFontFontFileNameKey = "fontFileName";
extern constexpr std::string_view BKXMPFontFontFileTypeKey = "fontType";
extern constexpr std::string_view BKXMPFontVersionStringKey = "versionString";

// Swatch group keys; a group's colorant list is read under BKXMPSwatchGroupColorantsKey, which is
// why that key opens the swatch group slice.
extern constexpr std::string_view BKXMPSwatchGroupGroupNameKey = "groupName";
extern constexpr std::string_view BKXMPSwatchGroupGroupTypeKey = "groupType";

// The mode text decides which of the component keys below a colorant record is read for; "L", "A"
// and "B" are upper-case, unlike the other texts.
extern constexpr std::string_view BKXMPSwatchGroupColorantSwatchNameKey = "swatchName";
extern constexpr std::string_view BKXMPSwatchGroupColorantModeKey = "mode";
extern constexpr std::string_view BKXMPSwatchGroupColorantTypeKey = "type";
extern constexpr std::string_view BKXMPSwatchGroupColorantTintKey = "tint";
extern constexpr std::string_view BKXMPSwatchGroupColorantGrayKey = "gray";
extern constexpr std::string_view BKXMPSwatchGroupColorantRedKey = "red";
extern constexpr std::string_view BKXMPSwatchGroupColorantGreenKey = "green";
extern constexpr std::string_view BKXMPSwatchGroupColorantBlueKey = "blue";
extern constexpr std::string_view BKXMPSwatchGroupColorantCyanKey = "cyan";
extern constexpr std::string_view BKXMPSwatchGroupColorantMagentaKey = "magenta";
extern constexpr std::string_view BKXMPSwatchGroupColorantYellowKey = "yellow";
extern constexpr std::string_view BKXMPSwatchGroupColorantBlackKey = "black";
extern constexpr std::string_view BKXMPSwatchGroupColorantLKey = "L";
extern constexpr std::string_view BKXMPSwatchGroupColorantAKey = "A";
extern constexpr std::string_view BKXMPSwatchGroupColorantBKey = "B";

extern constexpr std::string_view BKXMPManifestLinkFormKey = "linkForm";
extern constexpr std::string_view BKXMPManifestReferenceFilePathKey = "filePath";
extern constexpr std::string_view BKXMPManifestReferenceInstanceIDKey = "instanceID";
extern constexpr std::string_view BKXMPManifestReferenceDocumentIDKey = "documentID";
extern constexpr std::string_view BKXMPManifestReferenceLastURLKey = "lastURL";
extern constexpr std::string_view BKXMPManifestPlacedXResolutionKey = "placedXResolution";
extern constexpr std::string_view BKXMPManifestPlacedYResolutionKey = "placedYResolution";
extern constexpr std::string_view BKXMPManifestPlacedResolutionUnitKey = "placedResolutionUnit";

namespace {

// One table, kind by kind; each kind is a slice of it. BKXMPSwatchGroupColorantsKey is the last
// document key so that it can open the swatch group's slice too and every constant is listed once.
constexpr std::array<std::string_view, 58> kAllKeys{
    // Document (14)
    BKXMPFormatKey, BKXMPCreatorToolKey, BKXMPCreateDateKey, BKXMPModifyDateKey,
    BKXMPMetadataDateKey, BKXMPThumbnailsKey, BKXMPPageInfoKey, BKXMPNPagesKey,
    BKXMPMaxPageSizeKey, BKXMPFontsKey, BKXMPPlateNamesKey, BKXMPSwatchGroupsKey, BKXMPManifestKey,
    BKXMPSwatchGroupColorantsKey,
    // Swatch group (2, after the shared colorants key)
    BKXMPSwatchGroupGroupNameKey, BKXMPSwatchGroupGroupTypeKey,
    // Thumbnail (4)
    BKXMPThumbnailWidthKey, BKXMPThumbnailHeightKey, BKXMPThumbnailFormatKey, BKXMPThumbnailImageKey,
    // Page info (5)
    BKXMPPageInfoPageNumberKey, BKXMPPageInfoWidthKey, BKXMPPageInfoHeightKey,
    BKXMPPageInfoFormatKey, BKXMPPageInfoImageKey,
    // Page size (3)
    BKXMPMaxPageSizeWKey, BKXMPMaxPageSizeHKey, BKXMPMaxPageSizeUnitKey,
    // Font (7)
    BKXMPFontCompositeKey, BKXMPFontFontFaceKey, BKXMPFontFontFamilyKey, BKXMPFontFontNameKey,
    BKXMPFontFontFileNameKey, BKXMPFontFontFileTypeKey, BKXMPFontVersionStringKey,
    // Colorant (15)
    BKXMPSwatchGroupColorantSwatchNameKey, BKXMPSwatchGroupColorantModeKey,
    BKXMPSwatchGroupColorantTypeKey, BKXMPSwatchGroupColorantTintKey,
    BKXMPSwatchGroupColorantGrayKey, BKXMPSwatchGroupColorantRedKey,
    BKXMPSwatchGroupColorantGreenKey, BKXMPSwatchGroupColorantBlueKey,
    BKXMPSwatchGroupColorantCyanKey, BKXMPSwatchGroupColorantMagentaKey,
    BKXMPSwatchGroupColorantYellowKey, BKXMPSwatchGroupColorantBlackKey,
    BKXMPSwatchGroupColorantLKey, BKXMPSwatchGroupColorantAKey, BKXMPSwatchGroupColorantBKey,
    // Manifest (8)
    BKXMPManifestLinkFormKey, BKXMPManifestReferenceFilePathKey,
    BKXMPManifestReferenceInstanceIDKey, BKXMPManifestReferenceDocumentIDKey,
    BKXMPManifestReferenceLastURLKey, BKXMPManifestPlacedXResolutionKey,
    BKXMPManifestPlacedYResolutionKey, BKXMPManifestPlacedResolutionUnitKey,
};

// A kind's keys, given as a start index into kAllKeys and a count.
struct Slice {
    std::size_t first, count;
};

// Written as a constexpr switch so the static_assert below can check the layout at compile time.
constexpr Slice sliceOf(BKXMPRecordKind kind) {
    switch (kind) {
        // Indices 0..13: the thirteen document keys, with the colorants key last.
        case BKXMPRecordKind::Document: return {0, 14};
        // Indices 13..15: the slice starts one early to share the colorants key that ends the
        // document slice.
        case BKXMPRecordKind::SwatchGroup: return {13, 3};
        // Each later slice starts where the one before it ends: 16 + 4 = 20, 20 + 5 = 25, 25 + 3 =
        // 28, 28 + 7 = 35, 35 + 15 = 50.
        case BKXMPRecordKind::Thumbnail: return {16, 4};
        case BKXMPRecordKind::PageInfo: return {20, 5};
        case BKXMPRecordKind::PageSize: return {25, 3};
        case BKXMPRecordKind::Font: return {28, 7};
        case BKXMPRecordKind::Colorant: return {35, 15};
        // 50 + 8 = 58, the table's size.
        case BKXMPRecordKind::Manifest: return {50, 8};
    }
    // Only a value outside the listed kinds reaches here, and it gets an empty slice.
    return {0, 0};
}

// Only the end of the last slice is checked; the starts above have to be moved by hand when a key
// is added to or removed from any kind.
static_assert(sliceOf(BKXMPRecordKind::Manifest).first + sliceOf(BKXMPRecordKind::Manifest).count ==
              kAllKeys.size());

}  // namespace

// The span points into the static table, so it stays valid for the whole process; a kind's keys
// come in table order.
std::span<const std::string_view> BKXMPKeysOfKind(BKXMPRecordKind kind) {
    const Slice s = sliceOf(kind);
    return std::span<const std::string_view>(kAllKeys).subspan(s.first, s.count);
}

// All 58 entries in table order; the colorants key appears once, though it belongs to two kinds.
std::span<const std::string_view> BKXMPAllKeys() { return kAllKeys; }
