// Path texts taken apart by the platform's path rules, on the text alone: nothing here looks at
// the file system, and "/" is the only separator (a backslash is an ordinary character).
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The part after the last "/", trailing separators ignored: "/a/b.tif" gives "b.tif", "/a/b/"
// gives "b", "/" and "///" give "/", "" gives "".
std::string lastPathComponent(std::string_view path);

}  // namespace platform
