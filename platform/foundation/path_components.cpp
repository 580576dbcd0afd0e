/*
 * Finds the last component of a path text from its final run of non-slash characters.
 */
#include "platform/foundation/path_components.hpp"

namespace platform {

std::string lastPathComponent(std::string_view path) {
    const std::size_t end = path.find_last_not_of('/');
    if (end == std::string_view::npos) return path.empty() ? std::string() : std::string("/");
    // For "/a/b/", end is 3 and the slash before it is at 2, giving "b".
    const std::size_t slash = path.rfind('/', end);
    const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    return std::string(path.substr(start, end + 1 - start));
}

}  // namespace platform
