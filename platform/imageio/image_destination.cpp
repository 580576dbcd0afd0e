/*
 * Encodes one image into a file or an in-memory buffer with a codec chosen by type identifier. The
 * create functions check the type, the count and the target, then build a CGImageDestination. That
 * destination either opens its file writer or keeps the buffer. Images queued by
 * CGImageDestinationAddImage carry their own quality until finalize encodes the single entry.
 * Finalize then appends the bytes to the buffer or commits them to the file.
 */
#include "platform/imageio/image_destination.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <utility>

#include "platform/appkit/image_formats.hpp"
#include "platform/foundation/file_io.hpp"

namespace platform {

const std::string_view kCGImageDestinationLossyCompressionQuality = "kCGImageDestinationLossyCompressionQuality";

namespace {

// Gives 1.0 when there is no dictionary, no key, a non-number or NaN, and clamps anything else:
// 1.7 becomes 1.0 and -0.2 becomes 0.0.
float qualityFrom(const Dictionary* properties) {
    if (!properties) return 1.0f;
    const Value* v = properties->get(kCGImageDestinationLossyCompressionQuality);
    if (!v || !v->isNumber()) return 1.0f;
    const float q = v->floatValue();
    if (std::isnan(q)) return 1.0f;
    return std::clamp(q, 0.0f, 1.0f);
}

}  // namespace

class CGImageDestination {
public:
    // Only a reference to codec is kept, so the codec must outlive the destination.
    CGImageDestination(const ImageCodec& codec, std::size_t count) : codec_(codec), count_(count) {}
    CGImageDestination(const CGImageDestination&) = delete;
    CGImageDestination& operator=(const CGImageDestination&) = delete;

    // A file destination, prepared now (see AtomicFileWriter), so that a target that cannot be
    // written is known before any work is done. Unsynced: the pictures written are thumbnails for
    // a viewer, which makes them again when they are lost (the desktop's thumbnailer reads the file
    // at once and keeps a copy of its own), and a sync would cost as much as the picture.
    bool openFile(const std::filesystem::path& requested) {
        file_.emplace(requested, Durability::Unsynced);
        return file_->isOpen();
    }

    void useData(std::shared_ptr<Data> data) { data_ = std::move(data); }

    void add(CGImageRef image, const Dictionary* properties) {
        // A refusal sticks. Adding a second image to a count-1 destination, or a null image, makes
        // finalize fail even though the first image is still queued.
        if (images_.size() >= count_ || !image) {
            refused_ = true;
            return;
        }
        images_.push_back({std::move(image), qualityFrom(properties)});
    }

    bool finalize() {
        // The flag is set before any check, so a failed finalize cannot be retried either.
        if (finalized_) return false;
        finalized_ = true;
        if (refused_ || images_.size() != count_) return finalizeFailed();
        // The writers hold one picture a file; the count of a destination is 1.
        const Entry& entry = images_.front();
        const Bitmap& bitmap = *entry.image;
        // The pixel count must match exactly: a 4x3 bitmap needs 12 pixels. The product is taken
        // in size_t so that large sides do not overflow int.
        if (bitmap.width <= 0 || bitmap.height <= 0 ||
            bitmap.pixels.size() != std::size_t(bitmap.width) * std::size_t(bitmap.height))
            return finalizeFailed();
        const std::optional<std::string> bytes = codec_.encode(bitmap, entry.quality);
        if (!bytes) return finalizeFailed();
        if (data_) {
            // Bytes go after whatever the buffer already holds, and nothing there is cleared.
            data_->insert(data_->end(), bytes->begin(), bytes->end());
            return true;
        }
        return commitFile(*bytes);
    }

private:
    struct Entry {
        CGImageRef image;
        float quality;
    };

    // Drops the file writer without committing it, so the target file is not replaced.
    bool finalizeFailed() {
        file_.reset();
        return false;
    }

    bool commitFile(const std::string& bytes) {
        // Reached only for destinations without a buffer. For those, file_ was set by
        // CGImageDestinationCreateWithURL.
        const bool ok = file_ && file_->commit(bytes);
        file_.reset();
        return ok;
    }

    const ImageCodec& codec_;
    std::size_t count_;
    std::vector<Entry> images_;
    bool refused_ = false;
    bool finalized_ = false;
    std::shared_ptr<Data> data_;
    std::optional<AtomicFileWriter> file_;
};

std::vector<std::string> CGImageDestinationCopyTypeIdentifiers() {
    std::vector<std::string> out;
    for (const ImageCodec& codec : imageCodecs())
        if (codec.encode) out.emplace_back(codec.typeIdentifier);
    return out;
}

CGImageDestinationRef CGImageDestinationCreateWithURL(const URL& url, std::string_view type, std::size_t count,
                                                      const Dictionary*) {
    const ImageCodec* codec = encoderForTypeIdentifier(type);
    if (!codec || count != 1 || !url.isFileURL()) return nullptr;
    auto destination = std::make_shared<CGImageDestination>(*codec, count);
    // A target that cannot be opened for writing yields no destination, so the failure shows
    // before any image is added.
    if (!destination->openFile(url.path())) return nullptr;
    return destination;
}

CGImageDestinationRef CGImageDestinationCreateWithData(std::shared_ptr<Data> data, std::string_view type,
                                                       std::size_t count, const Dictionary*) {
    const ImageCodec* codec = encoderForTypeIdentifier(type);
    if (!codec || count != 1 || !data) return nullptr;
    auto destination = std::make_shared<CGImageDestination>(*codec, count);
    destination->useData(std::move(data));
    return destination;
}

void CGImageDestinationAddImage(CGImageDestination& destination, CGImageRef image, const Dictionary* properties) {
    destination.add(std::move(image), properties);
}

bool CGImageDestinationFinalize(CGImageDestination& destination) { return destination.finalize(); }

}  // namespace platform
