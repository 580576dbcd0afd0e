/*
 * Two helpers that write into the state: attach packs a MIME type and the bytes into one
 * attachment record and appends it under its name, and replace hands the page to the shared marker
 * replacement.
 */
#include "generator/preview/preview_state.hpp"

#include "generator/text_functions.hpp"
#include "platform/quicklook/requests.hpp"

void YFPreviewState::attach(std::string name, std::string_view mimeType, std::string_view bytes) {
    platform::Dictionary record;
    record.set(platform::kQLPreviewPropertyMIMETypeKey, mimeType);
    record.set(platform::kQLPreviewPropertyAttachmentDataKey, platform::Data(bytes.begin(), bytes.end()));
    attachments.emplace_back(std::move(name), std::move(record));
}

void YFPreviewState::replace(std::string_view marker, std::optional<std::string_view> value) {
    GWReplaceStringWithString(marker, value, &page);
}
