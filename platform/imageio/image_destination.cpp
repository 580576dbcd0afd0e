#include "platform/imageio/image_destination.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/appkit/image.hpp"
#include "platform/imageio/writers.hpp"

namespace platform {

const std::string_view kCGImageDestinationLossyCompressionQuality = "kCGImageDestinationLossyCompressionQuality";

namespace {

using Encoder = std::optional<std::string> (*)(const Bitmap&, float quality);

// Temporary names are "." + up to this much of the target's name + ".XXXXXX", within NAME_MAX.
constexpr std::size_t kMaxTemporaryStem = 200;

struct Writer {
    std::string_view type;
    Encoder encode;
};

// The writable types in the order the type list gives them: the everyday web formats first.
constexpr std::array kWriters = {
    Writer{"public.jpeg", imageio::encodeJPEG},
    Writer{"public.png", [](const Bitmap& b, float) { return encodePNG(b); }},
    Writer{"com.compuserve.gif", [](const Bitmap& b, float) { return imageio::encodeGIF(b); }},
    Writer{"public.tiff", [](const Bitmap& b, float) { return encodeTIFF(b); }},
    Writer{"com.microsoft.bmp", [](const Bitmap& b, float) { return imageio::encodeBMP(b); }},
    Writer{"public.jpeg-2000", imageio::encodeJPEG2000},
};

const Writer* writerFor(std::string_view type) {
    for (const Writer& w : kWriters)
        if (w.type == type) return &w;
    return nullptr;
}

float qualityFrom(const Dictionary* properties) {
    if (!properties) return 1.0f;
    const Value* v = properties->get(kCGImageDestinationLossyCompressionQuality);
    if (!v || !v->isNumber()) return 1.0f;
    const float q = v->floatValue();
    if (std::isnan(q)) return 1.0f;
    return std::clamp(q, 0.0f, 1.0f);
}

// The process's file-creation mask, read without changing it (umask() would, for a moment, for
// every thread).
mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
    return 022;
}

bool writeAll(int fd, const std::string& bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= std::size_t(n);
    }
    return true;
}

}  // namespace

class CGImageDestination {
public:
    CGImageDestination(const Writer& writer, std::size_t count) : writer_(writer), count_(count) {}
    ~CGImageDestination() { discardTemporary(); }
    CGImageDestination(const CGImageDestination&) = delete;
    CGImageDestination& operator=(const CGImageDestination&) = delete;

    // A file destination: the temporary file is made now, so that a target that cannot be
    // written is known before any work is done. A symbolic link is followed, so that the link
    // stays and the file it names is replaced. A target that exists but is no file and no folder
    // (a device, a pipe) is written in place: renaming over it would replace the device's name.
    bool openFile(const std::filesystem::path& requested) {
        namespace fs = std::filesystem;
        if (requested.empty() || !requested.has_filename()) return false;
        std::error_code error;
        fs::path target = requested;
        if (fs::is_symlink(requested, error)) {
            if (fs::path resolved = fs::canonical(requested, error); !error) target = resolved;
        }
        const fs::file_status status = fs::status(target, error);
        if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status)) {
            fd_ = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            return fd_ >= 0;
        }
        const fs::path folder = target.has_parent_path() ? target.parent_path() : ".";
        // Names have a length limit: keep the temporary name within it.
        const std::string stem = target.filename().string().substr(0, kMaxTemporaryStem);
        std::string pattern = (folder / ("." + stem + ".XXXXXX")).string();
        const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) return false;
        fd_ = fd;
        temporary_ = pattern;
        target_ = target;
        return true;
    }

    void useData(std::shared_ptr<Data> data) { data_ = std::move(data); }

    void add(CGImageRef image, const Dictionary* properties) {
        if (images_.size() >= count_ || !image) {
            refused_ = true;
            return;
        }
        images_.push_back({std::move(image), qualityFrom(properties)});
    }

    bool finalize() {
        if (finalized_) return false;
        finalized_ = true;
        if (refused_ || images_.size() != count_) return finalizeFailed();
        // The writers hold one picture a file; the count of a destination is 1.
        const Entry& entry = images_.front();
        const Bitmap& bitmap = *entry.image;
        if (bitmap.width <= 0 || bitmap.height <= 0 ||
            bitmap.pixels.size() != std::size_t(bitmap.width) * std::size_t(bitmap.height))
            return finalizeFailed();
        const std::optional<std::string> bytes = writer_.encode(bitmap, entry.quality);
        if (!bytes) return finalizeFailed();
        if (data_) {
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

    bool finalizeFailed() {
        discardTemporary();
        return false;
    }

    // Writes the temporary file in full and puts it in the target's place in one rename.
    bool commitFile(const std::string& bytes) {
        if (temporary_.empty()) {  // a device or pipe, written in place
            const bool ok = writeAll(fd_, bytes);
            return ::close(std::exchange(fd_, -1)) == 0 && ok;
        }
        bool ok = writeAll(fd_, bytes) && ::fchmod(fd_, 0666 & ~currentUmask()) == 0 && ::fsync(fd_) == 0;
        ok = ::close(fd_) == 0 && ok;
        fd_ = -1;
        if (!ok || ::rename(temporary_.c_str(), target_.c_str()) != 0) return finalizeFailed();
        temporary_.clear();
        return true;
    }

    void discardTemporary() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (!temporary_.empty()) ::unlink(temporary_.c_str());
        temporary_.clear();
    }

    const Writer& writer_;
    std::size_t count_;
    std::vector<Entry> images_;
    bool refused_ = false;
    bool finalized_ = false;
    std::shared_ptr<Data> data_;
    int fd_ = -1;
    std::string temporary_;
    std::filesystem::path target_;
};

std::vector<std::string> CGImageDestinationCopyTypeIdentifiers() {
    std::vector<std::string> out;
    for (const Writer& w : kWriters) out.emplace_back(w.type);
    return out;
}

CGImageDestinationRef CGImageDestinationCreateWithURL(const URL& url, std::string_view type, std::size_t count,
                                                      const Dictionary*) {
    const Writer* writer = writerFor(type);
    if (!writer || count != 1 || !url.isFileURL()) return nullptr;
    auto destination = std::make_shared<CGImageDestination>(*writer, count);
    if (!destination->openFile(url.path())) return nullptr;
    return destination;
}

CGImageDestinationRef CGImageDestinationCreateWithData(std::shared_ptr<Data> data, std::string_view type,
                                                       std::size_t count, const Dictionary*) {
    const Writer* writer = writerFor(type);
    if (!writer || count != 1 || !data) return nullptr;
    auto destination = std::make_shared<CGImageDestination>(*writer, count);
    destination->useData(std::move(data));
    return destination;
}

void CGImageDestinationAddImage(CGImageDestination& destination, CGImageRef image, const Dictionary* properties) {
    destination.add(std::move(image), properties);
}

bool CGImageDestinationFinalize(CGImageDestination& destination) { return destination.finalize(); }

}  // namespace platform
