#include "iconcast.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <libgen.h>

#include "platform/imageio/image_destination.hpp"
#include "platform/quicklook/thumbnail_image.hpp"

namespace {

constexpr int kListTypes = 256;  // beyond every character: "listtypes" has no short form

// The leading "-" makes the parser hand back words that are not options (as 1) instead of
// stopping at the first one when POSIXLY_CORRECT is set, so options after them are still read.
constexpr const char* kShortOptions = "-w:h:o:i:q:t:v";

int read_size(const char* text, const char* message) {
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE) fatal(message, 3);
    // Sizes outside the int range are held at its ends; a negative one reaches the request as a
    // large unsigned size.
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

}  // namespace

const struct option longopts[] = {
    {"width", required_argument, nullptr, 'w'},
    {"height", required_argument, nullptr, 'h'},
    {"output", required_argument, nullptr, 'o'},
    {"input", required_argument, nullptr, 'i'},
    {"quality", required_argument, nullptr, 'q'},
    {"type", required_argument, nullptr, 't'},
    {"listtypes", no_argument, nullptr, kListTypes},
    {"verbose", no_argument, nullptr, 'v'},
    {nullptr, 0, nullptr, 0},
};

void usage(const char* program) { std::fprintf(stderr, "%s [options]\n", program); }

void fatal(const char* message, int status) {
    std::fprintf(stderr, "error: %s\n", message);
    std::exit(status);
}

bool is_type_supported(const char* type) {
    if (!type) return false;
    for (const std::string& known : platform::CGImageDestinationCopyTypeIdentifiers())
        if (known == type) return true;
    return false;
}

void list_image_types() {
    // The identifiers are UTF-8 already, so none needs converting or skipping.
    for (const std::string& type : platform::CGImageDestinationCopyTypeIdentifiers())
        std::fprintf(stderr, "%s\n", type.c_str());
}

int get_options(int argc, char* argv[], icon_options* options) {
    *options = icon_options{};
    int c;
    while ((c = getopt_long_only(argc, argv, kShortOptions, longopts, nullptr)) != -1) {
        switch (c) {
        case 'w':
            options->width = read_size(optarg, "invalid width");
            break;
        case 'h':
            options->height = read_size(optarg, "invalid height");
            break;
        case 'i':
            options->input = optarg;
            break;
        case 'o':
            options->output = optarg;
            break;
        case 'q':
            errno = 0;
            options->quality = std::strtof(optarg, nullptr);
            if (errno == ERANGE) fatal("invalid quality", 3);
            break;
        case 't':
            options->type = optarg;
            if (!is_type_supported(options->type.c_str())) fatal("image type not supported", 2);
            break;
        case kListTypes:
            list_image_types();
            return 9;
        case 'v':
            options->verbose = true;
            break;
        case 1:  // a word that is neither an option nor an option's argument
            break;
        default: {  // the parser has written its diagnostic
            char* path = strdup(argv[0]);
            if (!path) fatal("out of memory", 127);
            usage(basename(path));
            std::free(path);
            return 1;
        }
        }
    }
    if (!options->input) fatal("input file name must be specified", 4);
    if (!options->output) options->output.emplace();
    if (options->verbose)
        std::fprintf(stderr, "width: %d, height: %d, input: %s, output: %s, type: %s, quality: %.2f\n",
                     options->width, options->height, options->input->c_str(), options->output->c_str(),
                     options->type.c_str(), static_cast<double>(options->quality));
    return 0;
}

platform::CGImageRef ql_image_for_file(const char* path, int width, int height) {
    using namespace platform;
    const Dictionary options{{std::string(kQLThumbnailOptionIconModeKey), Value(true)}};
    const Size maximumSize{static_cast<double>(static_cast<std::uint32_t>(width)),
                           static_cast<double>(static_cast<std::uint32_t>(height))};
    return QLThumbnailImageCreate(URL::fileURL(path), maximumSize, &options);
}

int save_icon(const char* input, image_function make_image, const char* output, const char* type, int width,
              int height, float quality, bool release_image) {
    using namespace platform;
    const Dictionary properties{{std::string(kCGImageDestinationLossyCompressionQuality), Value(quality)}};
    const bool toStandardOutput = output[0] == '\0';
    CGImageRef image = make_image(input, width, height);
    if (!image) return 5;
    std::shared_ptr<Data> buffer;
    CGImageDestinationRef destination;
    if (toStandardOutput) {
        buffer = std::make_shared<Data>();
        destination = CGImageDestinationCreateWithData(buffer, type, 1);
    } else {
        destination = CGImageDestinationCreateWithURL(URL::fileURL(output), type, 1);
    }
    if (!destination) return 6;
    CGImageDestinationAddImage(*destination, image, &properties);
    // The destination holds its own reference until it is finalized; the shared handle makes
    // releasing ours early harmless.
    if (release_image) image.reset();
    if (!CGImageDestinationFinalize(*destination)) return 7;
    if (toStandardOutput) {
        const std::size_t written = std::fwrite(buffer->data(), 1, buffer->size(), stdout);
        if (std::fflush(stdout) != 0 || written != buffer->size()) return 8;
    }
    return 0;
}
