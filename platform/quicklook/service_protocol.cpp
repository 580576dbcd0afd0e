/*
 * Turns requests and results into binary property lists and back. The encoders build a Dictionary
 * and serialize it. The decoders go through decodeRecord, then check that each field is present
 * and of the right type, and give none for the whole record on any miss. Paths travel as raw bytes
 * through pathValue. Pictures travel as width, height and pixel bytes through pictureValue and
 * pictureFrom.
 */
#include "platform/quicklook/service_protocol.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/foundation/property_list.hpp"
#include "platform/system/child_process.hpp"

namespace platform::service {

namespace {

std::optional<Dictionary> decodeRecord(std::string_view bytes) {
    // Empty bytes and anything over kMaxMessageBytes are refused before the property-list reader
    // sees them. A root that is not a dictionary is refused too.
    if (bytes.empty() || bytes.size() > kMaxMessageBytes) return std::nullopt;
    auto root = propertyListFromData(bytes);
    if (!root || !root->dictionary()) return std::nullopt;
    return *root->dictionary();
}

Value dataValue(std::string_view bytes) {
    return Value(Data(bytes.begin(), bytes.end()));
}

// A path travels as its bytes: a Linux file name need not be UTF-8 (archives from older systems
// hold Latin-1 names), and a property list's text must be.
std::optional<std::filesystem::path> pathValue(const Value* v) {
    const Data* bytes = v ? v->data() : nullptr;
    if (!bytes) return std::nullopt;
    // The path is built from the bytes as they are, with no text conversion, so a Latin-1 name
    // comes back unchanged.
    return std::filesystem::path(std::string(bytes->begin(), bytes->end()));
}

// A side of a picture: a whole number of pixels, from 1 to the largest side a bitmap may have.
std::optional<int> pixelSide(const Value* v) {
    if (!v || !v->isNumber()) return std::nullopt;
    const double side = v->doubleValue();
    // Written as a negated range so that NaN fails too, since every comparison with NaN is false.
    // For example, 2.5 fails the floor test and 0 fails the lower bound, while 640 passes.
    if (!(side >= 1 && side <= kMaxBitmapSide) || side != std::floor(side)) return std::nullopt;
    return static_cast<int>(side);
}

Value pictureValue(const Bitmap& picture) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(picture.pixels.data());
    Dictionary d;
    d.set("width", static_cast<std::int64_t>(picture.width));
    d.set("height", static_cast<std::int64_t>(picture.height));
    // The byte count is pixel words times four. A 10 x 20 bitmap sends 200 words, which is 800
    // bytes.
    d.set("pixels", Value(Data(bytes, bytes + picture.pixels.size() * sizeof(std::uint32_t))));
    return Value(std::move(d));
}

std::optional<Bitmap> pictureFrom(const Dictionary& d) {
    const std::optional<int> width = pixelSide(d.get("width"));
    const std::optional<int> height = pixelSide(d.get("height"));
    const Value* pixels = d.get("pixels");
    const Data* bytes = pixels ? pixels->data() : nullptr;
    // The sides must be valid and allowed together, and the byte count must match exactly. For 10
    // x 20 that means exactly 800 bytes; 799 or 801 gives none.
    if (!width || !height || !bytes || !bitmapSizeAllowed(*width, *height) ||
        bytes->size() != std::size_t(*width) * std::size_t(*height) * sizeof(std::uint32_t))
        return std::nullopt;
    std::optional<Bitmap> picture = Bitmap::make(*width, *height);
    // When Bitmap::make fails, picture is empty, nothing is copied and none is returned.
    if (picture) std::memcpy(picture->pixels.data(), bytes->data(), bytes->size());
    return picture;
}

}  // namespace

std::optional<std::string> encodeRequest(const Request& request) {
    Dictionary d;
    d.set("kind", request.kind == RequestKind::Thumbnail ? "thumbnail" : "preview");
    d.set("bundle", dataValue(request.bundle.native()));
    d.set("file", dataValue(request.file.native()));
    if (request.contentType) d.set("contentType", *request.contentType);
    d.set("options", request.options);
    d.set("width", request.maximumSize.width);
    d.set("height", request.maximumSize.height);
    // The time left is sent as whole milliseconds, as a 64-bit integer.
    d.set("timeLeft", static_cast<std::int64_t>(request.timeLeft.count()));
    return dataFromPropertyList(Value(std::move(d)), PropertyListFormat::Binary);
}

std::optional<Request> decodeRequest(std::string_view bytes) {
    auto d = decodeRecord(bytes);
    if (!d) return std::nullopt;
    const std::string* kind = d->string("kind");
    const std::optional<std::filesystem::path> bundle = pathValue(d->get("bundle"));
    const std::optional<std::filesystem::path> file = pathValue(d->get("file"));
    const Dictionary* options = d->dictionary("options");
    const Value* width = d->get("width");
    const Value* height = d->get("height");
    const Value* timeLeft = d->get("timeLeft");
    // Every field but contentType is required; a missing contentType leaves the request's type
    // unset.
    if (!kind || !bundle || !file || !options || !width || !height || !timeLeft || !width->isNumber() ||
        !height->isNumber() || !timeLeft->isNumber())
        return std::nullopt;
    Request r;
    if (*kind == "thumbnail") r.kind = RequestKind::Thumbnail;
    else if (*kind == "preview") r.kind = RequestKind::Preview;
    else return std::nullopt;
    r.bundle = *bundle;
    r.file = *file;
    if (const std::string* type = d->string("contentType")) r.contentType = *type;
    r.options = *options;
    r.maximumSize = {width->doubleValue(), height->doubleValue()};
    // The service computes its deadlines from this: a value from the channel is held to the range
    // of the limits we allow, so that no deadline overflows.
    r.timeLeft =
        std::chrono::milliseconds(std::clamp<std::int64_t>(timeLeft->longLongValue(), 0, kLongestTimeLimit.count()));
    // Checked after the clamp, and refuses NaN or infinite sizes that the number checks above let
    // through.
    if (!std::isfinite(r.maximumSize.width) || !std::isfinite(r.maximumSize.height)) return std::nullopt;
    return r;
}

std::optional<std::string> encodeResult(const Result& result) {
    Dictionary d;
    d.set("data", dataValue(result.data));
    d.set("contentType", result.contentType);
    d.set("properties", result.properties);
    if (result.picture) d.set("picture", pictureValue(*result.picture));
    return dataFromPropertyList(Value(std::move(d)), PropertyListFormat::Binary);
}

std::optional<Result> decodeResult(std::string_view bytes) {
    auto d = decodeRecord(bytes);
    if (!d) return std::nullopt;
    const Value* data = d->get("data");
    const std::string* type = d->string("contentType");
    const Dictionary* properties = d->dictionary("properties");
    if (!data || !data->data() || !type || !properties) return std::nullopt;
    const Data& bytesOut = *data->data();
    // The picture starts as none and is set only when the record carries one, as preview results
    // do not.
    Result r{std::string(bytesOut.begin(), bytesOut.end()), *type, *properties, std::nullopt};
    if (const Value* picture = d->get("picture")) {
        const Dictionary* record = picture->dictionary();
        // A picture key that is present but malformed refuses the whole result instead of dropping
        // just the picture.
        if (!record || !(r.picture = pictureFrom(*record))) return std::nullopt;
    }
    return r;
}

}  // namespace platform::service
