// Images made and changed by drawing. Drawings are recorded as functions and replayed at the size
// they are needed, so nothing is rasterised early and a PDF page stays sharp through every resize.
#include <algorithm>
#include <cmath>

#include "platform/appkit/cairo_support.hpp"
#include "platform/appkit/image.hpp"

namespace platform {

void DrawingImageRep::draw(GraphicsContext& context, double x, double y, double width, double height) const {
    if (!(width > 0 && height > 0 && size_.width > 0 && size_.height > 0) || !draw_) return;
    cairo_t* cr = context.cairo;
    cairo_save(cr);
    cairo_rectangle(cr, x, y, width, height);
    cairo_clip(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, width / size_.width, height / size_.height);
    // Drawing code starts from a context in its default state, whatever the caller had set.
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_push_group(cr);
    draw_(context);
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
    cairo_restore(cr);
}

std::optional<Bitmap> ImageRep::renderByDrawing(int pixelsWide, int pixelsHigh) const {
    auto out = Bitmap::make(pixelsWide, pixelsHigh);
    if (!out) return std::nullopt;
    auto surface = cairo::surfaceOver(*out);
    cairo::Context cr(cairo_create(surface.get()));
    GraphicsContext context{cr.get()};
    draw(context, 0, 0, pixelsWide, pixelsHigh);
    cr.reset();
    cairo_surface_flush(surface.get());
    return out;
}

std::optional<Bitmap> DrawingImageRep::render(int pixelsWide, int pixelsHigh) const {
    return renderByDrawing(pixelsWide, pixelsHigh);
}

std::shared_ptr<Image> Image::byDrawing(Size size, DrawFunction draw) {
    auto rep = std::make_shared<DrawingImageRep>(size, std::move(draw));
    return std::make_shared<Image>(size, std::vector<std::shared_ptr<ImageRep>>{std::move(rep)});
}

void Image::drawOver(DrawFunction draw) {
    auto old = std::make_shared<Image>(size_, reps_);
    Size size = size_;
    reps_ = {std::make_shared<DrawingImageRep>(size, [old, size, draw = std::move(draw)](GraphicsContext& context) {
        old->draw(context, 0, 0, size.width, size.height);
        draw(context);
    })};
}

void fillBackground(Image& image, double red, double green, double blue, double alpha) {
    auto clamp = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
    red = clamp(red), green = clamp(green), blue = clamp(blue), alpha = clamp(alpha);
    Size size = image.size();
    image.drawOver([=](GraphicsContext& context) {
        cairo_t* cr = context.cairo;
        cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OVER);
        cairo_set_source_rgba(cr, red, green, blue, alpha);
        cairo_rectangle(cr, 0, 0, size.width, size.height);
        cairo_fill(cr);
    });
}

}  // namespace platform
