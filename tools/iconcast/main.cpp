#include <csignal>

#include "iconcast.hpp"

int main(int argc, char* argv[]) {
    // A reader that goes away early (`iconcast -i x.ai | head -c 10`) must give the short-write
    // status and its message, not a silent death: the write then fails with EPIPE instead.
    std::signal(SIGPIPE, SIG_IGN);
    icon_options options;
    if (const int status = get_options(argc, argv, &options)) return status;
    const int status = save_icon(options.input->c_str(), ql_image_for_file, options.output->c_str(),
                                 options.type.c_str(), options.width, options.height, options.quality, true);
    if (status != 0) fatal("failed to generate icon", status);
    return 0;
}
