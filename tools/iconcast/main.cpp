#include <cstdlib>

#include "iconcast.hpp"

namespace {

void free_options(icon_options& options) {
    std::free(options.input);
    std::free(options.output);
    if (options.type_copied) std::free(const_cast<char*>(options.type));
}

}  // namespace

int main(int argc, char* argv[]) {
    icon_options options;
    if (const int status = get_options(argc, argv, &options)) {
        free_options(options);
        return status;
    }
    const int status = save_icon(options.input, ql_image_for_file, options.output, options.type, options.width,
                                 options.height, options.quality, true);
    if (status != 0) fatal("failed to generate icon", status);
    free_options(options);
    return 0;
}
