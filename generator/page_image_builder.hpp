// Pictures of a document's pages, from whichever source the document offers, tried in a fixed order
// of preference: its own PDF content, previews embedded in its XMP metadata, raw XMP text, marker
// lines in its text, the FreeHand preview, a sheet of an ASE file's swatches, a picture in its
// resource fork, and last a rendering of the whole file. A size threshold keeps large files from
// being rendered while an embedded preview can stand in for them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/appkit/image.hpp"
#include "platform/foundation/value.hpp"

// Keys of the page image info record.
extern const std::string_view YFImageInfoImages;              // list of images, first page first
extern const std::string_view YFImageInfoTotalNumberOfPages;  // int64; only for PDF content pages

// The FreeHand preview lies this far into the file; it and the text-marker block are read this much.
inline constexpr std::uint64_t kYFFreehandPreviewOffset = 92;
inline constexpr std::size_t kYFEmbeddedReadLength = 0xC0000;

// The page image info of the document at url (only its path is read), or none when no source gives
// an image. info is the document info dictionary when the request read one. A file at most
// thresholdInBytes long is small enough to be rendered whole. With fitToSize every image is scaled
// to fit maxWidth x maxHeight (content redrawn at the new size); without it the settings'
// background colour is painted behind each image's transparent areas. pageLimit bounds the pages
// rendered from PDF content and the page previews decoded; 0 means every page, a negative limit
// none. options is passed through and not read.
std::optional<platform::Dictionary> YFImageInfoFromInfo(const platform::URL& url, std::optional<std::string_view> type,
                                                        const platform::Dictionary* options,
                                                        const platform::Dictionary* info, std::uint64_t thresholdInBytes,
                                                        bool fitToSize, double maxWidth, double maxHeight,
                                                        std::int64_t pageLimit);

// The first image of YFImageInfoFromInfo with a page limit of 1, or none.
std::shared_ptr<platform::Image> YFImageFromInfo(const platform::URL& url, std::optional<std::string_view> type,
                                                 const platform::Dictionary* options, const platform::Dictionary* info,
                                                 std::uint64_t thresholdInBytes, bool fitToSize, double maxWidth,
                                                 double maxHeight);
