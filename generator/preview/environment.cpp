/*
 * Gathers what the preview needs from its surroundings: whether the system is in dark mode, the
 * screen area, file icons drawn at a fixed size, and the HTML page template read from the bundle.
 */
#include "generator/preview/environment.hpp"

#include "platform/appkit/workspace.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/foundation/utf.hpp"
#include "platform/system/system_facts.hpp"

const std::string_view kYFPreviewTemplateName = "MainPreview6";
const std::string_view kYFPreviewTemplateType = "html";

namespace {

// The area reported when the system lists no screen at all.
constexpr platform::Size kNoScreenArea{1440, 900};
constexpr double kFinderIconSide = 48;
// A template is a page of text; anything far larger is not ours.
constexpr std::size_t kMaxTemplateBytes = 4u << 20;

}  // namespace

// Systems before 10.14 always count as light; later ones count as dark when the interface style
// contains "Dark".
bool YFSystemIsInDarkMode() {
    if (!platform::ProcessInfo::processInfo().isOperatingSystemAtLeastVersion({10, 14, 0})) return false;
    const auto style = platform::appleInterfaceStyle();
    return style && style->find("Dark") != std::string::npos;
}

// The main screen, else the first screen listed, else the fixed area; the full frame is returned.
platform::Size YFPreviewArea() {
    std::optional<platform::Screen> screen = platform::mainScreen();
    if (!screen) {
        const std::vector<platform::Screen> all = platform::screens();
        if (!all.empty()) screen = all.front();
    }
    return screen ? screen->frame : kNoScreenArea;
}

std::shared_ptr<platform::Image> YFWorkspaceIcon(const std::string& path, double side) {
    auto icon = platform::Workspace::sharedWorkspace().iconForFile(path);
    if (!icon) return nullptr;
    // The icon is captured by value, so the image can be drawn after this returns.
    return platform::Image::byDrawing({side, side}, [icon, side](platform::GraphicsContext& context) {
        icon->draw(context, 0, 0, side, side);
    });
}

std::shared_ptr<platform::Image> YFFinderIcon(const std::string& path) { return YFWorkspaceIcon(path, kFinderIconSide); }

std::optional<std::string> YFPreviewTemplate(const platform::Bundle& bundle) {
    const auto path = bundle.pathForResource(kYFPreviewTemplateName, kYFPreviewTemplateType);
    if (!path) return std::nullopt;
    // Reading is capped at kMaxTemplateBytes; a missing resource, a failed read or text that is
    // not valid UTF-8 gives none.
    std::optional<std::string> text = platform::readWholeFile(*path, kMaxTemplateBytes);
    if (!text) return std::nullopt;
    if (!platform::isValidUTF8(*text)) return std::nullopt;
    return text;
}
