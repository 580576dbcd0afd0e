// The request objects the service hands to a generator's callbacks. A request carries what the
// generator needs to know (document URL, content type, options, maximum size, the generator's own
// bundle) and receives the one result the generator sets; setting it again replaces it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/geometry.hpp"
#include "platform/foundation/value.hpp"

namespace platform {

class Bundle;

// Keys of a preview's property record and of its attachment records.
extern const std::string_view kQLPreviewPropertyAttachmentsKey;     // name -> attachment record
extern const std::string_view kQLPreviewPropertyWidthKey;           // preferred width (number)
extern const std::string_view kQLPreviewPropertyHeightKey;          // preferred height (number)
extern const std::string_view kQLPreviewPropertyMIMETypeKey;        // attachment MIME type (text)
extern const std::string_view kQLPreviewPropertyAttachmentDataKey;  // attachment bytes (data)
// Thumbnail option: draw the picture the icon way (true) rather than as a plain thumbnail.
extern const std::string_view kQLThumbnailOptionIconModeKey;
// Content type identifier of an HTML page.
extern const std::string_view kUTTypeHTML;

struct RequestDescription {
    URL url;
    std::optional<std::string> contentType;
    Dictionary options;
    std::filesystem::path generatorBundle;
};

class QLThumbnailRequest {
public:
    QLThumbnailRequest(RequestDescription description, Size maximumSize)
        : description_(std::move(description)), maximumSize_(maximumSize) {}

    const RequestDescription& description() const { return description_; }
    Size maximumSize() const { return maximumSize_; }
    std::shared_ptr<Bundle> generatorBundle() const;

    void setImageWithData(std::string_view data, const Dictionary* properties);
    const std::optional<std::string>& imageData() const { return imageData_; }
    const Dictionary& properties() const { return properties_; }

private:
    RequestDescription description_;
    Size maximumSize_;
    std::optional<std::string> imageData_;
    Dictionary properties_;
    mutable std::shared_ptr<Bundle> bundle_;
};

class QLPreviewRequest {
public:
    explicit QLPreviewRequest(RequestDescription description) : description_(std::move(description)) {}

    const RequestDescription& description() const { return description_; }
    std::shared_ptr<Bundle> generatorBundle() const;

    void setDataRepresentation(std::string_view data, std::string_view contentType, const Dictionary* properties);
    const std::optional<std::string>& data() const { return data_; }
    const std::string& contentType() const { return contentType_; }
    const Dictionary& properties() const { return properties_; }

private:
    RequestDescription description_;
    std::optional<std::string> data_;
    std::string contentType_;
    Dictionary properties_;
    mutable std::shared_ptr<Bundle> bundle_;
};

using QLThumbnailRequestRef = QLThumbnailRequest*;
using QLPreviewRequestRef = QLPreviewRequest*;

// The generator-facing calls. A null request is ignored (setters) or gives none/empty (getters).
// The image data is an encoded image (TIFF, PNG...); properties may be null.
void QLThumbnailRequestSetImageWithData(QLThumbnailRequestRef request, std::string_view data,
                                        const Dictionary* properties);
Size QLThumbnailRequestGetMaximumSize(QLThumbnailRequestRef request);
std::optional<Dictionary> QLThumbnailRequestCopyOptions(QLThumbnailRequestRef request);
std::optional<URL> QLThumbnailRequestCopyURL(QLThumbnailRequestRef request);
std::optional<std::string> QLThumbnailRequestCopyContentUTI(QLThumbnailRequestRef request);
std::shared_ptr<Bundle> QLThumbnailRequestGetGeneratorBundle(QLThumbnailRequestRef request);

void QLPreviewRequestSetDataRepresentation(QLPreviewRequestRef request, std::string_view data,
                                           std::string_view contentTypeUTI, const Dictionary* properties);
std::optional<Dictionary> QLPreviewRequestCopyOptions(QLPreviewRequestRef request);
std::optional<URL> QLPreviewRequestCopyURL(QLPreviewRequestRef request);
std::optional<std::string> QLPreviewRequestCopyContentUTI(QLPreviewRequestRef request);
std::shared_ptr<Bundle> QLPreviewRequestGetGeneratorBundle(QLPreviewRequestRef request);

}  // namespace platform
