// What the preview request asks of its surroundings: the appearance, the room the pages are
// fitted to, the document's icon and the template.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/appkit/image.hpp"
#include "platform/foundation/bundle.hpp"

// The template: the bundle resource "MainPreview6" of type "html".
extern const std::string_view kYFPreviewTemplateName;
extern const std::string_view kYFPreviewTemplateType;

// On systems that have a dark appearance (10.14 and later): whether the user's "AppleInterfaceStyle"
// holds "Dark". False on earlier systems whatever the setting says.
bool YFSystemIsInDarkMode();

// The room the page images are fitted to: the main screen's whole frame, else the first screen's,
// else 1440 x 900.
platform::Size YFPreviewArea();

// The workspace's icon of the file, drawn into the whole of a new side x side image.
std::shared_ptr<platform::Image> YFWorkspaceIcon(const std::string& path, double side);
// The document's icon beside its facts: 48 x 48.
std::shared_ptr<platform::Image> YFFinderIcon(const std::string& path);

// The template's text; none when the bundle lacks it or it is no UTF-8 text.
std::optional<std::string> YFPreviewTemplate(const platform::Bundle& bundle);
