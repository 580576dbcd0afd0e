/*
 * Implements the request objects and the generator-facing calls. Each call checks the request for
 * null and then forwards to a member. The getters return copies of the description's fields, and
 * the setters copy the data and properties they are given, so the caller's buffers may go away
 * once the call returns.
 */
#include "platform/quicklook/requests.hpp"

#include "platform/foundation/bundle.hpp"

namespace platform {

// These are the literal dictionary keys and the type identifier; whoever reads a record must use
// the same spelling to find an entry.
const std::string_view kQLPreviewPropertyAttachmentsKey = "Attachments";
const std::string_view kQLPreviewPropertyWidthKey = "Width";
const std::string_view kQLPreviewPropertyHeightKey = "Height";
const std::string_view kQLPreviewPropertyMIMETypeKey = "MimeType";
const std::string_view kQLPreviewPropertyAttachmentDataKey = "AttachmentData";
const std::string_view kQLThumbnailOptionIconModeKey = "IconMode";
const std::string_view kUTTypeHTML = "public.html";

namespace {
// Loads the generator bundle on first use and keeps it in the request's mutable member. An empty
// path gives null without any attempt, and a failed load leaves the cache empty, so the next call
// tries again.
std::shared_ptr<Bundle> bundleOf(const RequestDescription& d, std::shared_ptr<Bundle>& cache) {
    if (!cache && !d.generatorBundle.empty()) cache = Bundle::bundleWithPath(d.generatorBundle);
    return cache;
}
}  // namespace

std::shared_ptr<Bundle> QLThumbnailRequest::generatorBundle() const { return bundleOf(description_, bundle_); }
std::shared_ptr<Bundle> QLPreviewRequest::generatorBundle() const { return bundleOf(description_, bundle_); }

void QLThumbnailRequest::setImageWithData(std::string_view data, const Dictionary* properties) {
    imageData_ = std::string(data);
    // A null properties pointer stores an empty dictionary, so a later call without properties
    // drops the ones set before.
    properties_ = properties ? *properties : Dictionary{};
}

void QLPreviewRequest::setDataRepresentation(std::string_view data, std::string_view contentType,
                                             const Dictionary* properties) {
    data_ = std::string(data);
    contentType_ = std::string(contentType);
    properties_ = properties ? *properties : Dictionary{};
}

void QLThumbnailRequestSetImageWithData(QLThumbnailRequestRef request, std::string_view data,
                                        const Dictionary* properties) {
    if (request) request->setImageWithData(data, properties);
}

Size QLThumbnailRequestGetMaximumSize(QLThumbnailRequestRef request) {
    // A null request gives a value-initialised Size rather than failing.
    return request ? request->maximumSize() : Size{};
}

std::optional<Dictionary> QLThumbnailRequestCopyOptions(QLThumbnailRequestRef request) {
    if (!request) return std::nullopt;
    // The caller gets its own copy, so changes a generator makes to it never reach the request.
    return request->description().options;
}

std::optional<URL> QLThumbnailRequestCopyURL(QLThumbnailRequestRef request) {
    if (!request) return std::nullopt;
    return request->description().url;
}

std::optional<std::string> QLThumbnailRequestCopyContentUTI(QLThumbnailRequestRef request) {
    if (!request) return std::nullopt;
    return request->description().contentType;
}

std::shared_ptr<Bundle> QLThumbnailRequestGetGeneratorBundle(QLThumbnailRequestRef request) {
    return request ? request->generatorBundle() : nullptr;
}

void QLPreviewRequestSetDataRepresentation(QLPreviewRequestRef request, std::string_view data,
                                           std::string_view contentTypeUTI, const Dictionary* properties) {
    if (request) request->setDataRepresentation(data, contentTypeUTI, properties);
}

std::optional<Dictionary> QLPreviewRequestCopyOptions(QLPreviewRequestRef request) {
    if (!request) return std::nullopt;
    return request->description().options;
}

std::optional<URL> QLPreviewRequestCopyURL(QLPreviewRequestRef request) {
    if (!request) return std::nullopt;
    return request->description().url;
}

std::optional<std::string> QLPreviewRequestCopyContentUTI(QLPreviewRequestRef request) {
    if (!request) return std::nullopt;
    return request->description().contentType;
}

std::shared_ptr<Bundle> QLPreviewRequestGetGeneratorBundle(QLPreviewRequestRef request) {
    return request ? request->generatorBundle() : nullptr;
}

}  // namespace platform
