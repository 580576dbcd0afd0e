// The Quick Look thumbnail of one file, written out as an image file.
#pragma once

#include <cstdint>
#include <string>

class Thumbnail {
public:
    // filename: the source file's POSIX path (relative paths start at the working directory);
    // must not be empty.
    explicit Thumbnail(const std::string& filename);

    // Writes the source's thumbnail, at most width x height, to destination as an image of the
    // type identifier `type` with the given lossy-compression quality. True when the file was
    // written; on false no file has been made or changed. Prints nothing.
    bool save(const std::string& destination, const std::string& type, std::uint32_t width, std::uint32_t height,
              float quality) const;

private:
    std::string filename_;
};
