// pictlet source destination type width height [quality]
//
// Writes the Quick Look thumbnail of source as an image file. The argument order fits a desktop
// thumbnailer entry: input, output, type, size.
#include <cctype>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "thumbnail.hpp"

namespace {

int usage(const char* program) {
    std::fprintf(stdout, "Usage:\n%s source destination type width height [quality]\n", program);
    std::fflush(stdout);
    return 1;
}

// A decimal number as the quality is written: white space and a sign may come first and anything
// after the number is ignored, but the number itself is written in decimal digits. std::stof also
// takes "nan", "inf" and hexadecimal forms ("0x1p-1"), which are no quality a user types: they
// are refused like any other text that is not a number.
float decimalNumber(const char* text) {
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (*p == '+' || *p == '-') ++p;
    const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    const bool hex = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    const bool decimal = (digit(p[0]) || (p[0] == '.' && digit(p[1]))) && !hex;
    if (!decimal) throw std::invalid_argument("not a decimal number");
    return std::stof(text);
}

}  // namespace

int main(int argc, char* argv[]) {
    // A destination that is a pipe whose reader has gone fails the write (and so the run, with
    // its message) instead of ending the program without a word.
    std::signal(SIGPIPE, SIG_IGN);
    if (argc < 6) return usage(argv[0]);
    const std::string source = argv[1];
    const std::string destination = argv[2];
    const std::string type = argv[3];
    int width = 0, height = 0;
    float quality = 1.0f;
    try {
        // Leading white space and a sign are accepted and anything after the number is ignored;
        // a text that does not start with a number, or one out of range, is refused.
        width = std::stoi(argv[4]);
        height = std::stoi(argv[5]);
        if (source.empty()) return usage(argv[0]);
        // Only a line of exactly six arguments sets the quality; longer ones keep the default.
        if (argc == 7) quality = decimalNumber(argv[6]);
    } catch (const std::logic_error&) {  // invalid_argument and out_of_range
        return usage(argv[0]);
    }
    const Thumbnail thumbnail(source);
    // A negative size reaches the request as a large unsigned one: the thumbnail then keeps the
    // size the generator gave it.
    if (!thumbnail.save(destination, type, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                        quality)) {
        std::fprintf(stderr, "Error generating thumbnail\n");
        std::fflush(stderr);
        return 1;
    }
    return 0;
}
