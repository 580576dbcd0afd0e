// Keys of the document info dictionary, the record in which the metadata reader hands over what a
// document's XMP packet says, and of its sub-records. Code reads and writes these records through
// the constants, never through literals.
//
// Several key texts are shared between kinds of record ("format", "width", "height", "image",
// "Colorants"): read each record with the constants of its own kind. BKXMPSwatchGroupColorantsKey
// is the one constant that serves two kinds, the document and the swatch group.
//
// Presence rules for every kind: a key is present only when the document holds the property; an
// empty text stays an empty text, a number field whose text holds no number is 0, a date that does
// not convert is left out, and a list or sub-record is stored only when it holds something.
#pragma once

#include <span>
#include <string_view>

// Document: the top level of the dictionary.
extern const std::string_view BKXMPFormatKey;                // text, dc:format
extern const std::string_view BKXMPCreatorToolKey;           // text, xmp:CreatorTool
extern const std::string_view BKXMPCreateDateKey;            // date, xmp:CreateDate
extern const std::string_view BKXMPModifyDateKey;            // date, xmp:ModifyDate
extern const std::string_view BKXMPMetadataDateKey;          // date, xmp:MetadataDate
extern const std::string_view BKXMPThumbnailsKey;            // list of thumbnail records
extern const std::string_view BKXMPPageInfoKey;              // list of page info records
extern const std::string_view BKXMPNPagesKey;                // int32, xmpTPg:NPages
extern const std::string_view BKXMPMaxPageSizeKey;           // page size record
extern const std::string_view BKXMPFontsKey;                 // list of font records
extern const std::string_view BKXMPPlateNamesKey;            // list of texts
extern const std::string_view BKXMPSwatchGroupColorantsKey;  // list of colorant records (document and swatch group)
extern const std::string_view BKXMPSwatchGroupsKey;          // list of swatch group records
extern const std::string_view BKXMPManifestKey;              // list of manifest records

// Thumbnail record (an item of xmp:Thumbnails).
extern const std::string_view BKXMPThumbnailWidthKey;   // int32
extern const std::string_view BKXMPThumbnailHeightKey;  // int32
extern const std::string_view BKXMPThumbnailFormatKey;  // text
extern const std::string_view BKXMPThumbnailImageKey;   // text: the Base64 image as stored

// Page info record (an item of xmp:PageInfo).
extern const std::string_view BKXMPPageInfoPageNumberKey;  // int32
extern const std::string_view BKXMPPageInfoWidthKey;       // int32
extern const std::string_view BKXMPPageInfoHeightKey;      // int32
extern const std::string_view BKXMPPageInfoFormatKey;      // text
extern const std::string_view BKXMPPageInfoImageKey;       // text: the Base64 image as stored

// Page size record (xmpTPg:MaxPageSize).
extern const std::string_view BKXMPMaxPageSizeWKey;     // float
extern const std::string_view BKXMPMaxPageSizeHKey;     // float
extern const std::string_view BKXMPMaxPageSizeUnitKey;  // text

// Font record (an item of xmpTPg:Fonts).
extern const std::string_view BKXMPFontCompositeKey;      // bool
extern const std::string_view BKXMPFontFontFaceKey;       // text
extern const std::string_view BKXMPFontFontFamilyKey;     // text without its subset tag
extern const std::string_view BKXMPFontFontNameKey;       // text without its subset tag
extern const std::string_view BKXMPFontFontFileNameKey;   // text
extern const std::string_view BKXMPFontFontFileTypeKey;   // text
extern const std::string_view BKXMPFontVersionStringKey;  // text

// Swatch group record (an item of xmpTPg:SwatchGroups); its colorants go under
// BKXMPSwatchGroupColorantsKey.
extern const std::string_view BKXMPSwatchGroupGroupNameKey;  // text
extern const std::string_view BKXMPSwatchGroupGroupTypeKey;  // int32

// Colorant record (an item of xmpTPg:Colorants or of a group's xmpG:Colorants). The component
// keys are present only for their mode: gray for GRAY, red/green/blue for RGB, cyan/magenta/
// yellow/black for CMYK, L/A/B for LAB (mode compared upper-cased, stored as written).
extern const std::string_view BKXMPSwatchGroupColorantSwatchNameKey;  // text
extern const std::string_view BKXMPSwatchGroupColorantModeKey;        // text, as written
extern const std::string_view BKXMPSwatchGroupColorantTypeKey;        // text (PROCESS, SPOT...)
extern const std::string_view BKXMPSwatchGroupColorantTintKey;        // float
extern const std::string_view BKXMPSwatchGroupColorantGrayKey;        // int32
extern const std::string_view BKXMPSwatchGroupColorantRedKey;         // int32
extern const std::string_view BKXMPSwatchGroupColorantGreenKey;       // int32
extern const std::string_view BKXMPSwatchGroupColorantBlueKey;        // int32
extern const std::string_view BKXMPSwatchGroupColorantCyanKey;        // float
extern const std::string_view BKXMPSwatchGroupColorantMagentaKey;     // float
extern const std::string_view BKXMPSwatchGroupColorantYellowKey;      // float
extern const std::string_view BKXMPSwatchGroupColorantBlackKey;       // float
extern const std::string_view BKXMPSwatchGroupColorantLKey;           // float
extern const std::string_view BKXMPSwatchGroupColorantAKey;           // int32
extern const std::string_view BKXMPSwatchGroupColorantBKey;           // int32

// Manifest record (an item of xmpMM:Manifest, one placed file). The reference keys depend on the
// link form: filePath, instanceID and documentID for "EmbedByReference"; lastURL (a URL) and the
// filePath decoded from it for "ReferenceStream".
extern const std::string_view BKXMPManifestLinkFormKey;              // text
extern const std::string_view BKXMPManifestReferenceFilePathKey;     // text
extern const std::string_view BKXMPManifestReferenceInstanceIDKey;   // text
extern const std::string_view BKXMPManifestReferenceDocumentIDKey;   // text
extern const std::string_view BKXMPManifestReferenceLastURLKey;      // URL
extern const std::string_view BKXMPManifestPlacedXResolutionKey;     // float
extern const std::string_view BKXMPManifestPlacedYResolutionKey;     // float
extern const std::string_view BKXMPManifestPlacedResolutionUnitKey;  // text

// The kinds of record that the dictionary is made of.
enum class BKXMPRecordKind { Document, Thumbnail, PageInfo, PageSize, Font, SwatchGroup, Colorant, Manifest };

// The key constants of one kind of record. The swatch group's list holds
// BKXMPSwatchGroupColorantsKey as the document's does.
std::span<const std::string_view> BKXMPKeysOfKind(BKXMPRecordKind kind);

// Every key constant once (58 of them), kind by kind.
std::span<const std::string_view> BKXMPAllKeys();
