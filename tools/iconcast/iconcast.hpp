// iconcast: writes a file's icon-style Quick Look thumbnail as an image file, or as image data on
// standard output. Every message goes to standard error so that standard output carries nothing
// but the image.
#pragma once

#include <getopt.h>

#include <optional>
#include <string>

#include "platform/imageio/cg_image.hpp"

struct icon_options {
    int width = 512;
    int height = 512;
    std::optional<std::string> input;   // required
    std::optional<std::string> output;  // none after parsing becomes the empty text: standard output
    std::string type = "public.png";
    float quality = 1.0f;
    bool verbose = false;
};

extern const struct option longopts[];

using image_function = platform::CGImageRef (*)(const char* path, int width, int height);

// 0 to go on, or the status main stops with at once (1 after the usage line, 9 after the type
// list). Ends the program itself through fatal() on a bad value.
int get_options(int argc, char* argv[], icon_options* options);
platform::CGImageRef ql_image_for_file(const char* path, int width, int height);
// 0, or 5 (no image), 6 (no destination), 7 (not finalized), 8 (standard output took less).
int save_icon(const char* input, image_function make_image, const char* output, const char* type, int width,
              int height, float quality, bool release_image);
bool is_type_supported(const char* type);
void list_image_types();
void usage(const char* program);
[[noreturn]] void fatal(const char* message, int status);
