#include "platform/appkit/workspace.hpp"

#include <algorithm>
#include <system_error>

#include "platform/appkit/cairo_support.hpp"
#include "platform/appkit/content_type_module.hpp"
#include "platform/appkit/icon_theme.hpp"
#include "platform/appkit/image_formats.hpp"
#include "platform/appkit/svg_image_rep.hpp"
#include "platform/foundation/file_io.hpp"

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr double kIconPoints = 32;
// Theme icons are small; a file beyond this is not an icon.
constexpr std::size_t kMaxIconFileBytes = 4u << 20;
constexpr std::string_view kFolderIcon = "folder";
constexpr std::string_view kGenericIcon = "application-x-generic";

// A white page with a folded corner, for a desktop without any icon theme.
std::optional<Bitmap> drawPlainPage(int w, int h) {
    auto out = Bitmap::make(w, h);
    if (!out) return std::nullopt;
    auto surface = cairo::surfaceOver(*out);
    cairo::Context cr(cairo_create(surface.get()));
    const double s = std::min(w, h) / 32.0;
    cairo_translate(cr.get(), (w - 32 * s) / 2, (h - 32 * s) / 2);
    cairo_scale(cr.get(), s, s);
    cairo_move_to(cr.get(), 6.5, 2.5);
    cairo_line_to(cr.get(), 19.5, 2.5);
    cairo_line_to(cr.get(), 25.5, 8.5);
    cairo_line_to(cr.get(), 25.5, 29.5);
    cairo_line_to(cr.get(), 6.5, 29.5);
    cairo_close_path(cr.get());
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_fill_preserve(cr.get());
    cairo_set_source_rgb(cr.get(), 0.55, 0.55, 0.58);
    cairo_set_line_width(cr.get(), 1);
    cairo_stroke(cr.get());
    cairo_move_to(cr.get(), 19.5, 2.5);
    cairo_line_to(cr.get(), 19.5, 8.5);
    cairo_line_to(cr.get(), 25.5, 8.5);
    cairo_stroke(cr.get());
    cr.reset();
    cairo_surface_flush(surface.get());
    return out;
}

// An icon of the theme, looked up again for every pixel size it is drawn at, so that a 16-pixel
// row icon and a 48-pixel file icon each come from the picture made for their size.
class ThemedIconImageRep : public ImageRep {
public:
    explicit ThemedIconImageRep(std::vector<std::string> names) : names_(std::move(names)) {}
    Size size() const override { return {kIconPoints, kIconPoints}; }

    std::optional<Bitmap> render(int pixelsWide, int pixelsHigh) const override {
        if (!bitmapSizeAllowed(pixelsWide, pixelsHigh)) return std::nullopt;
        if (auto drawn = renderFromTheme(pixelsWide, pixelsHigh)) return drawn;
        return drawPlainPage(pixelsWide, pixelsHigh);
    }

private:
    std::optional<Bitmap> renderFromTheme(int w, int h) const {
        const auto file = iconFileForNames(names_, std::max(w, h));
        if (!file) return std::nullopt;
        const auto bytes = readWholeFile(*file, kMaxIconFileBytes);
        if (!bytes) return std::nullopt;
        if (file->extension() == ".svg") {
            auto svg = SVGImageRep::withData(*bytes);
            return svg ? svg->render(w, h) : std::nullopt;
        }
        auto bitmap = decodePNG(*bytes);
        if (!bitmap) return std::nullopt;
        return BitmapImageRep(std::move(*bitmap)).render(w, h);
    }

    std::vector<std::string> names_;
};

// The theme icon names of the type of a file named fileName (null: of a folder), symbolic ones
// left out.
std::vector<std::string> themedIconNames(const char* fileName) {
    std::vector<std::string> names;
    const YFContentTypeModule* m = contentTypeModule();
    if (!m) return names;
    m->iconNames(
        fileName,
        [](void* context, const char* bytes, std::size_t length) {
            const std::string_view name(bytes, length);
            if (!name.ends_with("-symbolic")) static_cast<std::vector<std::string>*>(context)->emplace_back(name);
        },
        &names);
    return names;
}

}  // namespace

Workspace& Workspace::sharedWorkspace() {
    static Workspace workspace;
    return workspace;
}

std::vector<std::string> Workspace::iconNamesForFile(const fs::path& path) {
    std::error_code ec;
    const bool folder = fs::is_directory(path, ec);
    std::vector<std::string> names;
    if (folder) {
        names = themedIconNames(nullptr);
    } else if (const std::string fileName = path.filename().string(); !fileName.empty()) {
        // By name only, as the file manager does for a quick answer: the content is never read,
        // so a file that blocks or lies cannot slow the request.
        names = themedIconNames(fileName.c_str());
    }
    const std::string_view last = folder ? kFolderIcon : kGenericIcon;
    if (std::find(names.begin(), names.end(), last) == names.end()) names.emplace_back(last);
    return names;
}

std::shared_ptr<Image> Workspace::iconForFile(const fs::path& path) const {
    auto rep = std::make_shared<ThemedIconImageRep>(iconNamesForFile(path));
    return std::make_shared<Image>(Size{kIconPoints, kIconPoints}, std::vector<std::shared_ptr<ImageRep>>{rep});
}

}  // namespace platform
