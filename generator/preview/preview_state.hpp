// One preview request's state: what the request has learnt and made so far, handed from step to
// step while the page text is filled in place. The request (request.cpp) makes it; the facts
// (facts.hpp), the row blocks (rows.hpp) and the switches (switches.hpp) read it and write the page.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/appkit/image.hpp"
#include "platform/foundation/bundle.hpp"
#include "platform/foundation/value.hpp"

struct YFPreviewState {
    // Appearance (step 1).
    bool darkMode = false;
    std::string darkSuffix;  // "_Dark" or ""
    std::string darkClass;   // " dark " or ""
    std::string darkScript;  // "true" or "false"

    // The request and what it read (steps 3-4).
    platform::URL url;
    std::string path;
    std::optional<std::string> type;
    std::string uniqueKey;
    platform::Dictionary settings;
    std::optional<platform::Dictionary> info;  // the document info dictionary, for the types that have one
    std::shared_ptr<platform::Bundle> bundle;  // the generator bundle
    bool showFonts = false;
    bool showImageLinks = false;
    bool showColorSwatches = false;

    // Pages (steps 7-8).
    std::optional<platform::Dictionary> imageInfo;
    std::int64_t totalPageCount = 0;  // 0 when the pages did not come from the document's PDF content
    std::vector<std::shared_ptr<platform::Image>> pageImages;
    std::string pageSizeLines;
    float firstPageWidth = 0;  // points; stays 0 until page 0 has its attachment
    float firstPageHeight = 0;

    // The system and the generator, read with the template (step 10).
    std::optional<std::string> fullVersionText;   // "Version 10.14.6 (Build 18G103)"
    std::string shortVersionText;                 // "10.14.6"
    bool systemCompatible = false;
    std::optional<std::string> bundleVersion;     // the generator bundle's CFBundleShortVersionString

    // The page text, changed in place by every step from 11 on.
    std::string page;
    // The file's kind as the facts wrote it; the spread mode reads it.
    std::optional<std::string> kindText;
    // The lists the row blocks show: none while the section is off or the document has none.
    std::optional<platform::Array> fontList;
    std::optional<platform::Array> imageList;
    std::optional<platform::Array> colorList;

    // Every attachment of the page in the order it was made: name and attachment record.
    std::vector<std::pair<std::string, platform::Dictionary>> attachments;

    std::int64_t renderedPageCount() const { return static_cast<std::int64_t>(pageImages.size()); }
    // Appends the attachment (MIME type and bytes) under name.
    void attach(std::string name, std::string_view mimeType, std::string_view bytes);
    // Replaces every occurrence of the marker in the page, without regard to letter case; none
    // writes the empty text.
    void replace(std::string_view marker, std::optional<std::string_view> value);
};
